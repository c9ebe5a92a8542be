// The credentials page's model: the secure store and the portal login
// before the browser opens.
#include "credentials/credenziali_fisco_view_model.h"
#include "storage/error_log.h"
#include "storage/memory_backend.h"
#include "storage/secure_store.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

// Receives the addresses the application asks the system to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class TestCredentials : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shop = std::make_unique<TestContext>();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
        m_catcher.opened.clear();
    }
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        m_shop.reset();
    }

    void savingWritesEveryKeyEvenEmpty()
    {
        CredenzialiFiscoViewModel vm(m_shop->app);
        vm.setProperty("codiceFiscale", QStringLiteral("RSSMRA80A01H501U"));
        vm.setProperty("codicePin", QStringLiteral("1234"));
        QSignalSpy messages(&vm, &CredenzialiFiscoViewModel::message);
        PortalSimHarness::wait(vm.store());
        const auto& values = m_shop->root.secrets()->values();
        QCOMPARE(values.value(QStringLiteral("codiceFiscale")), QStringLiteral("RSSMRA80A01H501U"));
        QCOMPARE(values.value(QStringLiteral("codicePin")), QStringLiteral("1234"));
        for (const char* key : {"password", "utenza1", "utenza2"}) {
            QVERIFY2(values.contains(QString::fromLatin1(key)), key);
            QCOMPARE(values.value(QString::fromLatin1(key)), QString());
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Credenziali salvate in modo sicuro"));
    }

    void clearingLeavesTheCompanyKeys()
    {
        PortalSimHarness::storeSecret(
            m_shop->root.secure(), QStringLiteral("partitaIVA"), QStringLiteral("01234567897"));
        PortalSimHarness::storeSecret(m_shop->root.secure(), QStringLiteral("ragioneSociale"), QStringLiteral("Bar"));
        PortalSimHarness::storeSecret(m_shop->root.secure(), QStringLiteral("password"), QStringLiteral("pw"));
        CredenzialiFiscoViewModel vm(m_shop->app);
        PortalSimHarness::wait(vm.load());
        QCOMPARE(vm.property("password").toString(), QStringLiteral("pw"));
        PortalSimHarness::wait(vm.clear());
        const auto& values = m_shop->root.secrets()->values();
        QVERIFY(!values.contains(QStringLiteral("password")));
        QCOMPARE(values.value(QStringLiteral("partitaIVA")), QStringLiteral("01234567897"));
        QCOMPARE(values.value(QStringLiteral("ragioneSociale")), QStringLiteral("Bar"));
        QCOMPARE(vm.property("password").toString(), QString());
    }

    void accediLogsInThenOpensThePortalHome()
    {
        PortalSimHarness portal{m_shop->root.secure()};
        portal.storeValidCredentials();
        CredenzialiFiscoViewModel vm(m_shop->app);
        vm.setPortal(&portal.client());
        QSignalSpy busy(&vm, &CredenzialiFiscoViewModel::busyChanged);
        vm.openAgenziaEntrate();
        QTRY_COMPARE(m_catcher.opened.size(), 1);
        QCOMPARE(m_catcher.opened.first(), QUrl(QStringLiteral("https://%1/portale/home").arg(portal.sim().host())));
        QVERIFY(!portal.sim().requestsTo("/ser/documenticommercialionline/").isEmpty());
        QVERIFY(!portal.sim().requestsTo("/dp/api").isEmpty());
        QCOMPARE(busy.size(), 2);
        QVERIFY(!vm.busy());
    }

    // No program takes the address: the page says so instead of nothing.
    void aBrowserThatCannotOpenIsReported()
    {
        PortalSimHarness portal{m_shop->root.secure()};
        portal.storeValidCredentials();
        QObject refuser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &refuser, "noSuchSlot");
        CredenzialiFiscoViewModel vm(m_shop->app);
        vm.setPortal(&portal.client());
        QSignalSpy messages(&vm, &CredenzialiFiscoViewModel::message);
        vm.openAgenziaEntrate();
        QTRY_COMPARE(messages.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(messages.first().first().toString(),
            QStringLiteral("Impossibile aprire il browser: nessun programma disponibile per https://%1/portale/home")
                .arg(portal.sim().host()));
        QVERIFY(!vm.busy());
    }

    void aRefusedLoginOpensNothingAndReachesTheErrorLog()
    {
        PortalSimHarness portal{m_shop->root.secure()};
        portal.storeValidCredentials();
        portal.sim().faults().refuseLogin = true;
        CredenzialiFiscoViewModel vm(m_shop->app);
        vm.setPortal(&portal.client());
        QSignalSpy messages(&vm, &CredenzialiFiscoViewModel::message);
        vm.openAgenziaEntrate();
        QTRY_VERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("Controllare le credenziali")));
        QVERIFY(m_catcher.opened.isEmpty());
        QCOMPARE(messages.size(), 0);
        QVERIFY(!vm.busy());
    }

    // The setup's login test: the typed fields are saved, then one login
    // against the portal says whether they work; nothing opens a browser.
    void loginTestSavesThenSaysWhetherTheLoginWorks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::newRow("right") << QString::fromLatin1(PortalSimHarness::password) << true;
        QTest::newRow("wrong") << QStringLiteral("sbagliata") << false;
    }
    void loginTestSavesThenSaysWhetherTheLoginWorks()
    {
        QFETCH(QString, password);
        QFETCH(bool, ok);
        PortalSimHarness portal{m_shop->root.secure()};
        portal.storeValidCredentials();
        CredenzialiFiscoViewModel vm(m_shop->app);
        vm.setPortal(&portal.client());
        PortalSimHarness::wait(vm.load());
        vm.setProperty("password", password);
        QSignalSpy tested(&vm, &CredenzialiFiscoViewModel::loginTested);
        vm.testLogin();
        QTRY_COMPARE_WITH_TIMEOUT(tested.size(), 1, 60000);
        QCOMPARE(tested.first().at(0).toBool(), ok);
        const QString text = tested.first().at(1).toString();
        QVERIFY2(text.startsWith(ok ? QStringLiteral("Accesso al portale riuscito")
                                    : QStringLiteral("Accesso al portale non riuscito: ")),
            qPrintable(text));
        // The layers' prefixes stay in the error log, not on the screen.
        QVERIFY2(!text.contains(QStringLiteral("Exception")), qPrintable(text));
        QCOMPARE(readTextFile(errorLogPath()).contains(QStringLiteral("Prova di accesso")), !ok);
        QCOMPARE(PortalSimHarness::wait(m_shop->root.secure().readOrEmpty(QStringLiteral("password"))), password);
        QVERIFY(!portal.sim().requestsTo("/portale/home").isEmpty());
        QVERIFY(m_catcher.opened.isEmpty());
        QVERIFY(!vm.busy());
    }

private:
    std::unique_ptr<TestContext> m_shop;
    UrlCatcher m_catcher;
};

QTEST_MAIN(TestCredentials)
#include "test_credentials.moc"
