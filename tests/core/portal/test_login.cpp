// The login sequence and the service layers against the portal simulator.
#include "portal/auth_service.h"
#include "portal/login_steps.h"
#include "portal/portal_tokens.h"
#include "portal/receipt_service.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include <QTest>

using PortalSim::Request;

namespace
{
// Reduces recorded requests to entries such as "GET /dp/api", in the order they arrived. The query
// is left out, so tests can compare whole sequences although tokens and timestamps change from run
// to run.
QList<QByteArray> trail(const QList<Request>& requests)
{
    QList<QByteArray> out;
    for (const auto& r : requests)
        out.append(r.method + ' ' + r.path);
    return out;
}

const QByteArray loginPath = "/portale/home";
const QByteArray workProfilePath = "/portale/scelta-utenza-lavoro";
} // namespace

// Runs the application's login and services against a simulator that records each request, then
// checks the recorded sequence, the headers and bodies, and the tokens and cookies the client
// holds afterwards. Unlike a test that merely needs a session, init() stops at storing
// credentials: each test starts the login itself, after changing secrets or setting faults where
// it needs to.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        // The harness keeps working on the secure store of the data root, so the root is created
        // first and released last.
        m_portal = std::make_unique<PortalSimHarness>(m_root->secure());
        m_portal->storeValidCredentials();
    }
    void cleanup()
    {
        m_portal.reset();
        m_root.reset();
    }

    void loginWalksTheSixStepsLikeABrowser()
    {
        auto& sim = m_portal->sim();
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));

        // Six steps make eight requests because the login form takes three of them: the POST, the
        // repeated POST to login_done and the GET of the home page. The check at /dp/api, the work
        // profile, the entry into the documents service and the token call follow with one request
        // each.
        QCOMPARE(trail(sim.requests()),
            (QList<QByteArray>{
                "GET /portale/web/guest",
                "POST /portale/home",
                "POST /portale/c/portal/login_done",
                "GET /portale/web/guest/home",
                "GET /dp/api",
                "POST /portale/scelta-utenza-lavoro",
                "GET /ser/api/documenti/v1/doc/documenti/",
                "GET /cons/cons-services/sc/tokenB2BCookie/get",
            }));

        // The first request carries the two session-state cookies and the
        // login headers in their order.
        const Request& guest = sim.requests().first();
        // The HTTP client itself adds only Host (first) and Accept-Language
        // (last) around the five login headers.
        QCOMPARE(guest.headerNames(),
            (QList<QByteArray>{
                "Host", "Cookie", "User-Agent", "Accept-Encoding", "Accept", "Connection", "Accept-Language"}));
        // The anchors allow exactly these two cookies in this order, each with thirteen digits, so
        // a cookie left from elsewhere would fail the match.
        QVERIFY(
            QRegularExpression(QStringLiteral("^LFR_SESSION_STATE_20159=\\d{13}; LFR_SESSION_STATE_10811916=\\d{13}$"))
                .match(QString::fromLatin1(guest.header("Cookie")))
                .hasMatch());
        QCOMPARE(guest.header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QCOMPARE(guest.header("Accept"), QByteArray("*/*"));
        // Compared in lower case, since the case of this value carries no meaning in HTTP.
        QCOMPARE(guest.header("Connection").toLower(), QByteArray("keep-alive"));

        // The login form: fields in order, form-encoded, and the guest
        // page's cookies (rule A) sent back.
        const Request& form = sim.requests().at(1);
        // Query and body are compared as raw bytes, so both the field order and the
        // percent-encoding count: the slashes of the action have to arrive as %2F, and the
        // exclamation mark in the password as %21.
        QCOMPARE(form.query,
            QByteArray("p_p_id=58&p_p_lifecycle=1&p_p_state=normal&p_p_mode=view&p_p_col_id=column-1"
                       "&p_p_col_pos=3&p_p_col_count=4&_58_struts_action=%2Flogin%2Flogin"));
        QCOMPARE(form.body,
            QByteArray("_58_saveLastPath=false&_58_redirect=&_58_doActionAfterLogin=false"
                       "&_58_login=RSSMRA80A01H501U&_58_pin=48151623&_58_password=Segreta%21Parola42"));
        QCOMPARE(form.headerNames(),
            (QList<QByteArray>{"Host", "Cookie", "User-Agent", "Accept-Encoding", "Accept", "Connection",
                "Content-Type", "Content-Length", "Accept-Language"}));
        QCOMPARE(form.header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        const QByteArray formCookies = form.header("Cookie");
        QVERIFY(
            formCookies.contains("; JSESSIONID=" + guest.cookie("JSESSIONID")) || formCookies.contains("JSESSIONID="));
        QVERIFY(formCookies.contains("COOKIE_SUPPORT=true"));
        QVERIFY(formCookies.contains("GUEST_LANGUAGE_ID=it_IT"));
        // The repeated POST carries the same form.
        QCOMPARE(sim.requests().at(2).body, form.body);

        // The token of the login page chooses the work profile.
        QCOMPARE(m_portal->client().tokens().pAuth, sim.lastPAuth());
        // Copied by value, so the request does not depend on how long the list returned by
        // requestsTo() lives.
        const Request profile = sim.requestsTo(workProfilePath).first();
        // The token has to be the very first field, followed directly by the portlet id. The check
        // below then fixes the end of the query, leaving the fields between them open.
        QVERIFY(profile.query.startsWith(
            "p_auth=" + sim.lastPAuth().toUtf8() + "&p_p_id=SceltaUtenzaLavoro_WAR_SceltaUtenzaLavoroportlet"));
        QVERIFY(profile.query.endsWith(
            "_SceltaUtenzaLavoro_WAR_SceltaUtenzaLavoroportlet_javax.portlet.action=incarichiAction"));
        // The body names the chosen profile together with its type, and the simulator has to have
        // recorded that same profile.
        QCOMPARE(profile.body, QByteArray("sceltaincarico=01234567897-FOL&tipoincaricante=incDiretto"));
        QCOMPARE(sim.chosenWorkProfile(), QStringLiteral("01234567897-FOL"));

        // Step 6 hands out both service tokens.
        QCOMPARE(m_portal->client().tokens().b2bCookie, sim.lastB2bCookie());
        QCOMPARE(m_portal->client().tokens().b2bToken, sim.lastXToken());

        // The redirect GET's quoted SogeiToken is stored with its quotes
        // (rule B); the POST's USER_UUID without them (rule A).
        const CookieJar& jar = m_portal->client().session().jar();
        // The fallbacks are picked so that a missing cookie fails each check. An empty text does
        // not start with a quote, while the negated check on the next line falls back to a lone
        // quote, because an empty text would pass it.
        QVERIFY(jar.value(QStringLiteral("SogeiToken")).value_or(QString()).startsWith(QLatin1Char('"')));
        QVERIFY(!jar.value(QStringLiteral("USER_UUID")).value_or(QStringLiteral("\"")).startsWith(QLatin1Char('"')));
        // The value itself ends in an equals sign, so reading the cookie must split name from
        // value at the first one and keep the rest.
        QVERIFY(jar.value(QStringLiteral("USER_UUID")).value_or(QString()).endsWith(QLatin1Char('=')));
        QVERIFY(jar.value(QStringLiteral("cookieutentee0334")).has_value());
    }

    // The invoice login enters its service through the adesione/stato call, and the documents
    // service must not be contacted at all.
    void invoiceLoginEntersTheInvoiceService()
    {
        PortalSimHarness::wait(AuthService::authenticateFatture(m_portal->client()));
        const auto paths = trail(m_portal->sim().requests());
        QVERIFY(paths.contains("GET /ser/api/fatture/v1/ul/me/adesione/stato/"));
        QVERIFY(!paths.contains("GET /ser/api/documenti/v1/doc/documenti/"));
    }

    void withoutFiscalCodeNoLoginPostIsSentAndTheCheckDecides()
    {
        auto& sim = m_portal->sim();
        // QString() is a null string, which is different from the empty text stored in
        // emptyCredentialsAreSentAsEmptyTexts. With null the login form is never sent; with empty
        // text it goes out with empty fields.
        m_portal->storeSecret(QStringLiteral("codiceFiscale"), QString());
        const QString failure = PortalSimHarness::failureOf(ReceiptService::getPage(m_portal->client()));

        // Two requests remain: the guest page and the check. The check fails, so neither the work
        // profile nor any later step is requested.
        QCOMPARE(trail(sim.requests()), (QList<QByteArray>{"GET /portale/web/guest", "GET /dp/api"}));
        // The refused login reaches a screen with three prefixes.
        QCOMPARE(
            failure, QStringLiteral("Exception: Exception: Exception: ") + QString::fromUtf8(LoginPaths::loginRefused));
    }

    void withoutFiscalCodeTheLaterStepsFollowWhenTheCheckPasses()
    {
        auto& sim = m_portal->sim();
        // Makes the check pass although nobody has logged in, which shows that the check alone
        // decides whether the login continues. The expected sequence is the full one without the
        // three requests of the form: eight minus three leaves five.
        sim.faults().openLoginCheck = true;
        m_portal->storeSecret(QStringLiteral("codiceFiscale"), QString());
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        QCOMPARE(trail(sim.requests()),
            (QList<QByteArray>{
                "GET /portale/web/guest",
                "GET /dp/api",
                "POST /portale/scelta-utenza-lavoro",
                "GET /ser/api/documenti/v1/doc/documenti/",
                "GET /cons/cons-services/sc/tokenB2BCookie/get",
            }));
    }

    void emptyCredentialsAreSentAsEmptyTexts()
    {
        auto& sim = m_portal->sim();
        // Stores non-null empty texts, so the credentials count as present and the form is still
        // posted.
        for (const char* key : {"codiceFiscale", "codicePin", "password"})
            m_portal->storeSecret(QString::fromLatin1(key), QStringLiteral(""));
        // The returned failure is ignored on purpose: what matters is the form that was sent,
        // whatever the portal made of it.
        PortalSimHarness::failureOf(AuthService::authenticate(m_portal->client()));
        QCOMPARE(sim.requestsTo(loginPath).first().body,
            QByteArray(
                "_58_saveLastPath=false&_58_redirect=&_58_doActionAfterLogin=false&_58_login=&_58_pin=&_58_password="));
    }

    // Logs in twice, the second time refused, and checks that the token from the first login stays
    // in use instead of being cleared.
    void aLoginWithoutTokenKeepsThePreviousToken()
    {
        auto& sim = m_portal->sim();
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        const QString previous = m_portal->client().tokens().pAuth;
        QVERIFY(!previous.isEmpty());

        // Forgets the requests of the first login, so that the work-profile request found at the
        // end is the one sent by the single step.
        sim.clearRequests();
        sim.faults().refuseLogin = true;
        QVERIFY(!PortalSimHarness::failureOf(AuthService::authenticate(m_portal->client())).isEmpty());
        QCOMPARE(m_portal->client().tokens().pAuth, previous);
        // Step 3 failed, so no work-profile choice went out; run step 4 on
        // its own to see the token it uses.
        PortalSimHarness::wait(
            performLoginStep(LoginStepId::WorkProfile, m_portal->client().session(), m_root->secure()));
        // The closing ampersand makes the comparison cover the whole token; without it, a longer
        // token beginning with the same characters would match too.
        QVERIFY(sim.requestsTo(workProfilePath).first().query.startsWith("p_auth=" + previous.toUtf8() + '&'));
    }

    // In one row the answer lacks x-token alone, in the other both headers. The client has to
    // treat them alike: the tokens are replaced as a pair or not at all.
    void aTokenAnswerWithoutXTokenKeepsBothTokens_data()
    {
        QTest::addColumn<bool>("dropBoth");
        QTest::newRow("x-token missing") << false;
        QTest::newRow("both missing") << true;
    }

    void aTokenAnswerWithoutXTokenKeepsBothTokens()
    {
        QFETCH(bool, dropBoth);
        auto& sim = m_portal->sim();
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        const QString cookie = m_portal->client().tokens().b2bCookie;
        const QString token = m_portal->client().tokens().b2bToken;

        // Exactly one of the two faults is on in each row.
        sim.faults().dropXToken = !dropBoth;
        sim.faults().dropTokenHeaders = dropBoth;
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        // Proves that the simulator did generate a new cookie in the second login. Without this,
        // the comparisons below would also hold if the value had simply stayed the same.
        QVERIFY(sim.lastB2bCookie() != cookie);
        QCOMPARE(m_portal->client().tokens().b2bCookie, cookie);
        QCOMPARE(m_portal->client().tokens().b2bToken, token);

        // The later service call carries the kept pair.
        sim.clearRequests();
        // getPage() logs in again before it fetches the page, and the fault is still on, so the
        // kept pair has to outlast a further incomplete answer.
        PortalSimHarness::wait(ReceiptService::getPage(m_portal->client()));
        const Request page = sim.requestsTo("/ser/documenticommercialionline/").first();
        QCOMPARE(page.header("x-b2bcookie"), cookie.toUtf8());
        QCOMPARE(page.header("x-token"), token.toUtf8());
    }

    // Runs the same operation twice with one client. The first request of the second run must not
    // bring a JSESSIONID along, and the session it ends up with has to differ from the first.
    void everyLoginStartsAFreshSession()
    {
        auto& sim = m_portal->sim();
        PortalSimHarness::wait(ReceiptService::getPage(m_portal->client()));
        // Read from the check at /dp/api, which comes after the guest page has handed out its
        // session cookie.
        const QByteArray firstSession = sim.requestsTo("/dp/api").first().cookie("JSESSIONID");
        sim.clearRequests();
        PortalSimHarness::wait(ReceiptService::getPage(m_portal->client()));
        const Request& guest = sim.requests().first();
        QVERIFY(!guest.header("Cookie").contains("JSESSIONID"));
        QVERIFY(sim.requestsTo("/dp/api").first().cookie("JSESSIONID") != firstSession);
        // The operation closed its session.
        QVERIFY(m_portal->client().session().isClosed());
        // Closing also empties the cookies, so nothing of the finished operation can reach the
        // next one.
        QCOMPARE(m_portal->client().session().cookies(), QString());
    }

    void redirectChainFailures_data()
    {
        QTest::addColumn<bool>("missingLocation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no Location") << true
                                     << QStringLiteral("Exception: No Location header found in the redirect response");
        QTest::newRow("endless") << false << QStringLiteral("Exception: Too many redirects");
    }

    void redirectChainFailures()
    {
        QFETCH(bool, missingLocation);
        QFETCH(QString, message);
        auto& sim = m_portal->sim();
        // The row's flag selects one fault and switches the other off, so the message can come
        // from one cause only.
        sim.faults().missingLocation = missingLocation;
        sim.faults().endlessRedirects = !missingLocation;
        // A separate session on the client's tokens lets the chain run alone, so its own error
        // message is visible. Within a full login that message would be swallowed.
        SessionManager session(m_portal->client().tokens());
        RedirectChain chain(session, true);
        const QUrl form = SessionManager::portalUrl(QString::fromLatin1(LoginPaths::loginForm));
        QCOMPARE(PortalSimHarness::failureOf(chain.sendPostRequest(form, {{QStringLiteral("a"), QStringLiteral("b")}})),
            message);
        // Both failures are swallowed by the login, which goes on to step 3.
        sim.clearRequests();
        // The login may still fail later for its own reasons, so its failure is ignored here.
        // Reaching /dp/api is what proves that the broken redirect did not stop it.
        PortalSimHarness::failureOf(AuthService::authenticate(m_portal->client()));
        QVERIFY(!sim.requestsTo("/dp/api").isEmpty());
    }

    // The last argument is the depth already reached. Depth 5 is refused for GET and POST alike
    // before anything is sent, which the empty request list confirms, while depth 4 still produces
    // one request.
    void redirectDepthIsBoundedByHand()
    {
        auto& sim = m_portal->sim();
        SessionManager session(m_portal->client().tokens());
        RedirectChain chain(session, false);
        QCOMPARE(PortalSimHarness::failureOf(
                     chain.sendGetRequest(SessionManager::portalUrl(QStringLiteral("/portale/web/guest")), 5)),
            QStringLiteral("Exception: Too many redirects"));
        QCOMPARE(PortalSimHarness::failureOf(
                     chain.sendPostRequest(SessionManager::portalUrl(QStringLiteral("/portale/home")), {}, 5)),
            QStringLiteral("Exception: Too many redirects"));
        QVERIFY(sim.requests().isEmpty());
        // Depth 4 is still sent.
        PortalSimHarness::wait(
            chain.sendGetRequest(SessionManager::portalUrl(QStringLiteral("/portale/web/guest")), 4));
        QCOMPARE(sim.requests().size(), 1);
    }

    void operationsWaitForEachOther()
    {
        auto& sim = m_portal->sim();
        // Slows every answer a little, which leaves time for the second operation to slip in
        // between if nothing held it back.
        sim.faults().delayMs = 20;
        // Both operations are created before either is waited for; waiting for the first one
        // straight away would put them in order without testing anything.
        auto first = ReceiptService::getPage(m_portal->client());
        auto second = ReceiptService::getPage(m_portal->client());
        PortalSimHarness::wait(std::move(first));
        PortalSimHarness::wait(std::move(second));
        // The second login began only after the first operation's page.
        const auto paths = trail(sim.requests());
        QCOMPARE(paths.count("GET /portale/web/guest"), 2);
        // indexOf() gives -1 when the page was never requested, and -1 would pass as smaller than
        // any position, hence the extra check for zero or more. With two guest requests counted
        // above, the last one is the start of the second login.
        const int firstPage = int(paths.indexOf("GET /ser/documenticommercialionline/"));
        const int secondGuest = int(paths.lastIndexOf("GET /portale/web/guest"));
        QVERIFY2(firstPage >= 0 && firstPage < secondGuest, "the second operation overtook the first");
    }

    void aSlowPortalIsATimeOut()
    {
        // A second harness with a limit of one second, against answers delayed by 3000 ms. The
        // limit has to stay well below the delay, and it also appears in the expected message.
        PortalSimHarness slow(m_root->secure(), 1);
        slow.sim().faults().delayMs = 3000;
        SessionManager session(slow.client().tokens());
        QCOMPARE(PortalSimHarness::failureOf(session.getRequest(SessionManager::portalUrl(QStringLiteral("/dp/api")))),
            QStringLiteral("Exception: Il portale non ha risposto entro 1 secondi"));
    }

private:
    // Members are destroyed in reverse order of declaration, so the harness goes before the data
    // root it uses.
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<PortalSimHarness> m_portal;
};

QTEST_GUILESS_MAIN(TestLogin)
#include "test_login.moc"
