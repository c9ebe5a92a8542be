#include "app_context.h"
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
    TestDataRoot* m_root = nullptr;

    Q_INVOKABLE void setString(const QString& key, const QString& value) { m_root->prefs().setString(key, value); }
    Q_INVOKABLE void setBool(const QString& key, bool value) { m_root->prefs().setBool(key, value); }
    Q_INVOKABLE void setStringList(const QString& key, const QStringList& value)
    {
        m_root->prefs().setStringList(key, value);
    }
    Q_INVOKABLE QStringList stringList(const QString& key) const
    {
        return m_root->prefs().getStringList(key).value_or(QStringList{});
    }
    Q_INVOKABLE void remove(const QString& key) { m_root->prefs().remove(key); }
    Q_INVOKABLE void setInt(const QString& key, int value) { m_root->prefs().setInt(key, value); }
    Q_INVOKABLE void setDouble(const QString& key, double value) { m_root->prefs().setDouble(key, value); }
    // The stored text, or "" when absent.
    Q_INVOKABLE QString string(const QString& key) const { return m_root->prefs().getString(key).value_or(QString()); }
    // The stored double, or -1 when absent.
    Q_INVOKABLE double number(const QString& key) const { return m_root->prefs().getDouble(key).value_or(-1.0); }
};

// The "clients" box of the program's temporary data folder, opened on first use.
class TestClients : public QObject
{
    Q_OBJECT
public:
    TestDataRoot* m_root = nullptr;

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
    ClientStore store()
    {
        if (!m_root->records().box(QLatin1String(ClientStore::BoxName)))
            return ClientStore::open(m_root->records(), m_root->prefs().filePath() + QStringLiteral(".records"));
        return ClientStore::in(m_root->records());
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
        m_preferences.m_root = m_root.get();
        m_clients.m_root = m_root.get();
        qmlRegisterSingletonInstance("LirenzaTest", 1, 0, "TestPreferences", &m_preferences);
        qmlRegisterSingletonInstance("LirenzaTest", 1, 0, "TestClients", &m_clients);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        m_contexts.push_back(std::make_unique<AppContext>(m_root->prefs(), m_root->secure(), m_root->records()));
        m_contexts.back()->attachTo(engine);
    }
    void cleanupTestCase()
    {
        m_contexts.clear();
        m_root.reset();
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
    // Kept until the end: each outlives its test file's engine.
    std::vector<std::unique_ptr<AppContext>> m_contexts;
    TestPreferences m_preferences;
    TestClients m_clients;
};

QUICK_TEST_MAIN_WITH_SETUP(lirenza_qml, QmlTestSetup)

#include "qml_test_main.moc"
