#include "shell/app_bootstrap.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

namespace
{
const QRegularExpression kTimestampLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\]$)"));

// The entries of error_log.txt as lists of lines, without the leading blank.
QList<QStringList> entries(const QString& path)
{
    QList<QStringList> result;
    const QStringList chunks = readTextFile(path).split(QStringLiteral("\n["), Qt::SkipEmptyParts);
    for (const QString& chunk : chunks) {
        QStringList lines = (QLatin1Char('[') + chunk).split(QLatin1Char('\n'));
        if (lines.last().isEmpty())
            lines.removeLast();
        result << lines;
    }
    return result;
}

class Thrower : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};
} // namespace

class TestErrorHooks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test installs its own message handler when it starts; ours goes on
    // top of it, as in the application.
    void initTestCase() { installErrorHooks(); }

    void uncaughtErrorOfAButtonHandlerIsLogged()
    {
        TestDataRoot root;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Window {
                width: 200; height: 100; visible: true
                property int clicks: 0
                Button { objectName: "failing"; anchors.fill: parent; text: "Go"
                         onClicked: { clicks++; throw new Error("boom from the button") } }
            })",
            QUrl(QStringLiteral("qrc:/test/Failing.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(100, 50));
        QTRY_COMPARE(window->property("clicks").toInt(), 1);

        const auto logged = entries(root.documents() + QStringLiteral("/error_log.txt"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].size(), 3);
        QVERIFY2(kTimestampLine.match(logged[0][0]).hasMatch(), qPrintable(logged[0][0]));
        QVERIFY2(logged[0][1].contains(QStringLiteral("Error: boom from the button")), qPrintable(logged[0][1]));
        QVERIFY2(logged[0][2].contains(QStringLiteral("Failing.qml")), qPrintable(logged[0][2]));

        // The application keeps running: the button still answers.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(100, 50));
        QTRY_COMPARE(window->property("clicks").toInt(), 2);
        QCOMPARE(entries(root.documents() + QStringLiteral("/error_log.txt")).size(), 2);
    }

    void exceptionOfAnEventHandlerIsLogged()
    {
        TestDataRoot root;
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_VERIFY(QFile::exists(root.documents() + QStringLiteral("/error_log.txt")));
        const auto logged = entries(root.documents() + QStringLiteral("/error_log.txt"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0][1], QStringLiteral("handler failed"));
        QVERIFY(logged[0].size() > 2); // a stack trace follows
    }
};

int main(int argc, char** argv)
{
    LirenzaApplication app(argc, argv);
    TestErrorHooks test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_hooks.moc"
