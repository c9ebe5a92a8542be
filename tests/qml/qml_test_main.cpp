#include "invoices/client_store.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "support/test_env.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

// The program's real preference store, for tests that start from stored
// state (import LirenzaTest).
class TestPreferences : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void setString(const QString& key, const QString& value)
    {
        PreferenceStore::instance().setString(key, value);
    }
    Q_INVOKABLE void setBool(const QString& key, bool value) { PreferenceStore::instance().setBool(key, value); }
    Q_INVOKABLE void setStringList(const QString& key, const QStringList& value)
    {
        PreferenceStore::instance().setStringList(key, value);
    }
    Q_INVOKABLE QStringList stringList(const QString& key) const
    {
        return PreferenceStore::instance().getStringList(key).value_or(QStringList{});
    }
    Q_INVOKABLE void remove(const QString& key) { PreferenceStore::instance().remove(key); }
    Q_INVOKABLE void setInt(const QString& key, int value) { PreferenceStore::instance().setInt(key, value); }
    Q_INVOKABLE void setDouble(const QString& key, double value) { PreferenceStore::instance().setDouble(key, value); }
    // The stored text, or "" when absent.
    Q_INVOKABLE QString string(const QString& key) const
    {
        return PreferenceStore::instance().getString(key).value_or(QString());
    }
    // The stored double, or -1 when absent.
    Q_INVOKABLE double number(const QString& key) const
    {
        return PreferenceStore::instance().getDouble(key).value_or(-1.0);
    }
};

// The "clients" box of the program's temporary data folder, opened on first use.
class TestClients : public QObject
{
    Q_OBJECT
public:
    // A client with a company denomination when denominazione is not empty.
    Q_INVOKABLE void add(const QString& name, const QString& email, const QString& phone, const QString& denominazione)
    {
        Client c;
        c.name = name;
        c.email = email;
        c.phone = phone;
        if (!denominazione.isEmpty())
            c.datiAnagrafici = DatiAnagrafici{{QStringLiteral("IT"), QStringLiteral("01234567890")},
                QStringLiteral("01234567890"), Anagrafica{denominazione}};
        store().add(c);
    }
    Q_INVOKABLE void clear()
    {
        ClientStore clients = store();
        for (const auto& [key, client] : clients.all())
            clients.remove(key);
    }

private:
    static ClientStore store()
    {
        if (!RecordStore::instance().box(QLatin1String(ClientStore::BoxName)))
            return ClientStore::open(
                RecordStore::instance(), PreferenceStore::instance().filePath() + QStringLiteral(".records"));
        return ClientStore::instance();
    }
};

// Every QML test program runs against its own temporary data folder, and
// every test file's engine shows its own sale context.
class QmlTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QQuickStyle::setStyle(QStringLiteral("Material"));
        m_root = std::make_unique<TestDataRoot>();
        qmlRegisterSingletonInstance("LirenzaTest", 1, 0, "TestPreferences", &m_preferences);
        qmlRegisterSingletonInstance("LirenzaTest", 1, 0, "TestClients", &m_clients);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        m_contexts.push_back(std::make_unique<SaleContext>(PreferenceStore::instance()));
        m_contexts.back()->attachTo(engine);
    }
    void cleanupTestCase()
    {
        m_contexts.clear();
        RecordStore::resetInstance();
        m_root.reset();
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
    // Kept until the end: each outlives its test file's engine.
    std::vector<std::unique_ptr<SaleContext>> m_contexts;
    TestPreferences m_preferences;
    TestClients m_clients;
};

QUICK_TEST_MAIN_WITH_SETUP(lirenza_qml, QmlTestSetup)

#include "qml_test_main.moc"
