#include "support/test_env.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

// Every QML test program runs against its own temporary data folder.
class QmlTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QQuickStyle::setStyle(QStringLiteral("Material"));
        m_root = std::make_unique<TestDataRoot>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() { m_root.reset(); }

private:
    std::unique_ptr<TestDataRoot> m_root;
};

QUICK_TEST_MAIN_WITH_SETUP(lirenza_qml, QmlTestSetup)

#include "qml_test_main.moc"
