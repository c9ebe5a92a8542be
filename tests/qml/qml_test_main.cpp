#include "sales/sale_context.h"
#include "storage/preference_store.h"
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
        m_root.reset();
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
    // Kept until the end: each outlives its test file's engine.
    std::vector<std::unique_ptr<SaleContext>> m_contexts;
    TestPreferences m_preferences;
};

QUICK_TEST_MAIN_WITH_SETUP(lirenza_qml, QmlTestSetup)

#include "qml_test_main.moc"
