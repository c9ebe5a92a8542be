#include "profile/profile_view_model.h"
#include "support/test_env.h"

#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

// The profile tab driven through its real screens: the RT access lock and the
// help page's links.
class TestProfile : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the system's URL handlers (mail program, browser).
    void openUrl(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qputenv("LIRENZA_RT_ACCESS_CODE", "Rt2026");
        qputenv("LIRENZA_SUPPORT_EMAIL", "assistenza@example.com");
        qputenv("LIRENZA_SUPPORT_PHONE", "390212345678");
        qputenv("LIRENZA_SUPPORT_CHAT_URL", "https://wa.me/");
        m_root = std::make_unique<TestDataRoot>();
    }

    void init()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->loadData(R"(
            import QtQuick
            import QtQuick.Controls
            import Lirenza
            ApplicationWindow {
                width: 800; height: 700; visible: true
                StackView {
                    id: stack
                    objectName: "stack"
                    anchors.fill: parent
                    initialItem: Profile { navigator: stack }
                }
            })");
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        m_engine.reset();
        m_opened.clear();
    }

    void accessLock_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("depth");
        QTest::newRow("cancel") << "Rt2026" << true << QString() << 1;
        QTest::newRow("one extra character") << "Rt20261" << false << "Password errata" << 1;
        QTest::newRow("other case") << "rt2026" << false << "Password errata" << 1;
        QTest::newRow("surrounding blank") << " Rt2026" << false << "Password errata" << 1;
        QTest::newRow("exact code") << "Rt2026" << false << QString() << 2;
    }

    void accessLock()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        QFETCH(int, depth);

        click("profileEntry4");
        QObject* dialog = find("passwordDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto* field = qobject_cast<QQuickItem*>(find("passwordField"));
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("echoMode").toInt(), 2); // hidden: TextInput.Password
        click("passwordEyeButton");
        QCOMPARE(field->property("echoMode").toInt(), 0);
        for (const QChar c : typed)
            QTest::keyClick(m_window, c.toLatin1());
        QCOMPARE(field->property("text").toString(), typed);

        // A tap outside does not dismiss it.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog->property("visible").toBool());

        click(cancel ? "passwordCancelButton" : "passwordOkButton");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QObject* bar = find("profileMessageBar");
        QObject* stack = find("stack");
        QTRY_COMPARE(stack->property("depth").toInt(), depth);
        if (message.isEmpty()) {
            QVERIFY(!bar->property("visible").toBool());
        } else {
            QVERIFY(bar->property("visible").toBool());
            QCOMPARE(bar->property("text").toString(), message);
        }
        if (depth == 2) {
            // The RT page of the printing screens, or its placeholder.
            QTRY_COMPARE(find("navigationTitle")->property("text").toString(), QStringLiteral("Configura RT"));
        }
    }

    // With no code in the installation settings the lock says so, whatever
    // is typed, instead of "Password errata".
    void accessCodeNotConfigured()
    {
        const QByteArray saved = qgetenv("LIRENZA_RT_ACCESS_CODE");
        qunsetenv("LIRENZA_RT_ACCESS_CODE");
        ProfileViewModel vm;
        const QString refusal = vm.accessCodeRefusal(QString());
        const QString refusalTyped = vm.accessCodeRefusal(QStringLiteral("Rt2026"));
        qputenv("LIRENZA_RT_ACCESS_CODE", saved);
        const QString expected
            = QStringLiteral("Codice di accesso RT non configurato: vedi lirenza.ini (rt/accessCode)");
        QCOMPARE(refusal, expected);
        QCOMPARE(refusalTyped, expected);
        QCOMPARE(vm.accessCodeRefusal(QStringLiteral("Rt2026")), QString());
        QCOMPARE(vm.accessCodeRefusal(QStringLiteral("rt2026")), QStringLiteral("Password errata"));
    }

    // A page with a title bar of its own, opened from the menu, shows one
    // title bar, not two.
    void credentialsPageHasOneTitleBar()
    {
        click("profileEntry2");
        QTRY_COMPARE(find("stack")->property("depth").toInt(), 2);
        QTRY_VERIFY(findIn(m_window->contentItem(), QStringLiteral("credenzialiFiscoPage"), false));
        QVERIFY(find("navigationTitle")->property("visible").toBool());
        QCOMPARE(find("navigationTitle")->property("text").toString(), QStringLiteral("Credenziali Fisco"));
        auto* ownTitle = qobject_cast<QQuickItem*>(find("pageTitle"));
        QVERIFY(ownTitle);
        QVERIFY(!ownTitle->isVisible());
    }

    void menuOpensClientRegistry()
    {
        click("profileEntry0");
        QObject* stack = find("stack");
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTRY_COMPARE(find("navigationTitle")->property("text").toString(), QStringLiteral("I Miei Clienti"));
        QTRY_VERIFY(findIn(m_window->contentItem(), QStringLiteral("clientiPage"), false));
        click("backButton");
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
    }

    void helpLinks()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        click("helpButton");
        QTRY_VERIFY(findShown("helpEmailEntry"));
        click("helpEmailEntry");
        click("helpWhatsAppEntry");
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.at(0).toString(QUrl::FullyEncoded),
            QStringLiteral("mailto:assistenza@example.com?subject=Richiesta%20di%20Aiuto"));
        QCOMPARE(m_opened.at(1).toString(QUrl::FullyEncoded),
            QStringLiteral("https://wa.me/390212345678?text=Ciao%2C%20ho%20bisogno%20di%20aiuto!"));
        QVERIFY(!find("helpMessageBar")->property("visible").toBool());
    }

    void helpLinkFailures()
    {
        // No contacts for this installation: nothing can be opened.
        qputenv("LIRENZA_SUPPORT_EMAIL", "");
        qputenv("LIRENZA_SUPPORT_PHONE", "");
        click("helpButton");
        QTRY_VERIFY(findShown("helpEmailEntry"));
        QObject* bar = find("helpMessageBar");
        click("helpEmailEntry");
        QVERIFY(bar->property("visible").toBool());
        QCOMPARE(
            bar->property("text").toString(), QStringLiteral("Impossibile avviare il client di posta elettronica."));
        click("helpWhatsAppEntry");
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Impossibile avviare WhatsApp."));
        qputenv("LIRENZA_SUPPORT_EMAIL", "assistenza@example.com");
        qputenv("LIRENZA_SUPPORT_PHONE", "390212345678");
    }

private:
    QObject* findIn(QObject* o, const QString& name, bool shownOnly)
    {
        if (o->objectName() == name) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (!shownOnly || (item && item->isVisible()))
                return o;
        }
        for (QObject* c : o->children())
            if (QObject* r = findIn(c, name, shownOnly))
                return r;
        if (auto* item = qobject_cast<QQuickItem*>(o))
            for (QQuickItem* c : item->childItems())
                if (QObject* r = findIn(c, name, shownOnly))
                    return r;
        return nullptr;
    }
    QObject* findShown(const QString& name) { return findIn(m_window->contentItem(), name, true); }
    QObject* find(const QString& name)
    {
        QObject* o = findShown(name);
        if (!o)
            o = findIn(m_window, name, false);
        if (!o)
            o = findIn(m_window->contentItem(), name, false);
        if (!o)
            qFatal("no object named %s", qPrintable(name));
        return o;
    }
    void click(const QString& name)
    {
        // Pages slide in: wait until the stack stands still.
        QObject* stack = findIn(m_window->contentItem(), QStringLiteral("stack"), false);
        QTRY_VERIFY(!stack->property("busy").toBool());
        auto* item = qobject_cast<QQuickItem*>(find(name));
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QList<QUrl> m_opened;
};

QTEST_MAIN(TestProfile)
#include "test_profile.moc"
