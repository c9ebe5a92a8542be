// The session's cookie rules, its header sets and what its HTTP client does
// with answers (joined Set-Cookie lines, gzip, charsets), against the
// simulator where an answer is needed.
#include "portal/body_decoding.h"
#include "portal/cookie_jar.h"
#include "portal/form_encoding.h"
#include "portal/portal_tokens.h"
#include "portal/session_manager.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>

namespace
{
// The Set-Cookie lines of the Liferay sample, joined as the session's
// client joins them.
QStringList liferayLines()
{
    // LIRENZA_TEST_DATA_DIR is joined to the path by literal concatenation, so the build must
    // define it as a quoted string.
    QFile file(QStringLiteral(LIRENZA_TEST_DATA_DIR "/http/liferay-set-cookie.txt"));
    // Without the sample the whole run stops here, rather than later tests failing on an empty
    // list.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing Liferay sample");
    QStringList lines;
    // A carriage return left by this split goes with trimmed() below.
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The match is case sensitive, and 12 is the length of "Set-Cookie: ". Other lines of the
        // sample are dropped. The lines come back separately, and the caller joins them with a
        // comma.
        if (line.startsWith("Set-Cookie: "))
            lines.append(QString::fromLatin1(line.mid(12)).trimmed());
    }
    return lines;
}

QString jarText(const CookieJar& jar)
{
    return jar.headerText();
}
} // namespace

// Checks cookie handling at two levels. The rule, encoding and decoding tests call the parsing
// code directly with fixed text, while the later ones send real requests to the simulator and look
// at what arrived or what the session kept. A slot with a matching _data slot runs once for each
// row, and every test builds its own jar or session, so no cookie passes from one to the next.
class TestCookieRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the jar before, the joined header and the jar after. Rule A is applied on top
    // of what the jar already holds, so a row can show both what is added and what survives.
    void ruleA_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("setCookie");
        QTest::addColumn<QString>("jar");

        // Of the two commas, the one after HttpOnly begins a new cookie and the one after "Tue"
        // stays inside the date. The result is two cookies and no piece made from "21-Apr-2020".
        QTest::newRow("Expires comma does not split")
            << QString()
            << "JSESSIONID=abc; Path=/; HttpOnly,GUEST_LANGUAGE_ID=it_IT; Expires=Tue, 21-Apr-2020 10:23:57 GMT"
            << "JSESSIONID=abc; GUEST_LANGUAGE_ID=it_IT";
        // Here the comma follows Path=/ and not HttpOnly, so COOKIE_SUPPORT is not read as a
        // cookie of its own and only ID is stored.
        QTest::newRow("comma after Path=/ hides the next line")
            << QString() << "ID=1; Path=/,COOKIE_SUPPORT=true; Path=/"
            << "ID=1";
        // An empty session id must not wipe the one in use. The next row shows that this exception
        // does not extend to ID.
        QTest::newRow("empty JSESSIONID is skipped") << "JSESSIONID=old"
                                                     << "JSESSIONID=; Path=/"
                                                     << "JSESSIONID=old";
        QTest::newRow("empty ID is stored") << QString() << "ID=; Path=/"
                                            << "ID=";
        // Rule A strips the quotes around the value; the first row of rule B expects them kept.
        QTest::newRow("quotes removed") << QString() << "SogeiToken=\"tok\"; Secure"
                                        << "SogeiToken=tok";
        // The name ends at the first "=", so the value is "a=b==" with its later signs intact.
        QTest::newRow("value with =") << QString() << "B2BCookie=a=b==; Path=/"
                                      << "B2BCookie=a=b==";
        // OTHER is dropped, yet the HttpOnly after it still marks where the next cookie begins, so
        // FATSC is found.
        QTest::newRow("foreign names ignored") << QString() << "OTHER=1; Path=/; HttpOnly,FATSC=2"
                                               << "FATSC=2";
        // Blanks go on both sides of the name and of the value: " COMPANY_ID " and " 10136 "
        // become "COMPANY_ID=10136".
        QTest::newRow("trimmed") << QString() << " COMPANY_ID = 10136 ;Path=/"
                                 << "COMPANY_ID=10136";
        // The order of the jar is the order of the Cookie header, so a new value must not move
        // JSESSIONID behind FATSC.
        QTest::newRow("replacing keeps the place") << "JSESSIONID=a; FATSC=b"
                                                   << "JSESSIONID=c"
                                                   << "JSESSIONID=c; FATSC=b";
        // A piece that is no name and value pair is passed over without stopping the reading of
        // the pieces after it.
        QTest::newRow("piece without =") << QString() << "garbage; HttpOnly,FATSC=1"
                                         << "FATSC=1";
    }

    void ruleA()
    {
        QFETCH(QString, start);
        QFETCH(QString, setCookie);
        QFETCH(QString, jar);
        CookieJar cookies;
        // "JSESSIONID=a; FATSC=b" gives two set() calls. The second section() takes everything
        // after the first "=", so a value may contain that sign, and an empty start gives no calls
        // at all.
        for (const QString& pair : start.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            cookies.set(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        cookies.applyKeptCookies(setCookie);
        // The comparison is on the header text, so it covers the order of the cookies as well as
        // their values.
        QCOMPARE(jarText(cookies), jar);
    }

    // There is no start column: each row of rule B begins with an empty jar.
    void ruleB_data()
    {
        QTest::addColumn<QString>("setCookie");
        QTest::addColumn<QString>("jar");
        // Rule B has no list of accepted names and splits at a comma after any attribute, so OTHER
        // is kept although it follows Secure.
        QTest::newRow("any name, quotes kept") << "SogeiToken=\"tok\"; Secure,OTHER=x"
                                               << "SogeiToken=\"tok\"; OTHER=x";
        // Unlike rule A, a second "=" makes rule B leave the cookie out, so the jar stays empty. A
        // null QString compares equal to an empty one.
        QTest::newRow("value with = skipped") << "B2BCookie=a=b; Path=/" << QString();
        // The split leaves "GUEST_LANGUAGE_ID=it_IT; Expires=Tue" and " 21-Apr-2020 10:23:57 GMT".
        // The second part has no "=" and adds nothing, so the cookie itself survives.
        QTest::newRow("plain comma split breaks Expires")
            << "GUEST_LANGUAGE_ID=it_IT; Expires=Tue, 21-Apr-2020 10:23:57 GMT"
            << "GUEST_LANGUAGE_ID=it_IT";
        // The blank belongs to the name, which is "A " here and is written back that way.
        QTest::newRow("no trimming of parts") << "A =1"
                                              << "A =1";
    }

    void ruleB()
    {
        QFETCH(QString, setCookie);
        QFETCH(QString, jar);
        CookieJar cookies;
        cookies.applyRedirectCookies(setCookie);
        QCOMPARE(jarText(cookies), jar);
    }

    void realLiferayLines()
    {
        const QStringList lines = liferayLines();
        // Checked first, so that a changed sample fails here and not as a puzzling difference
        // between jars.
        QCOMPARE(lines.size(), 3);
        CookieJar a;
        // The lines are joined with a bare comma, with no blank after it, which is the form the
        // client test below expects too.
        a.applyKeptCookies(lines.join(QLatin1Char(',')));
        QCOMPARE(a.headerText(),
            QStringLiteral(
                "JSESSIONID=9F61AEB8721DD9149BD577ECBC31AE3F; COOKIE_SUPPORT=true; GUEST_LANGUAGE_ID=en_US"));
        // Rule B splits inside the Expires dates too, but keeps the simple
        // pairs of every line.
        CookieJar b;
        b.applyRedirectCookies(lines.join(QLatin1Char(',')));
        QCOMPARE(b.headerText(),
            QStringLiteral(
                "JSESSIONID=9F61AEB8721DD9149BD577ECBC31AE3F; COOKIE_SUPPORT=true; GUEST_LANGUAGE_ID=en_US"));
    }

    void cookieTextAndClose()
    {
        TestDataRoot root;
        PortalTokens tokens;
        // The session is given the tokens, which are declared before it and so are destroyed after
        // it.
        SessionManager session(tokens);
        QCOMPARE(session.cookies(), QString());
        session.addCookie(QStringLiteral("a"), QStringLiteral("1"));
        session.addCookie(QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(session.cookies(), QStringLiteral("a=1; b=2"));
        // Adding a name again replaces its value in place: "a" stays ahead of "b".
        session.addCookie(QStringLiteral("a"), QStringLiteral("3"));
        QCOMPARE(session.cookies(), QStringLiteral("a=3; b=2"));
        // Closing must empty the jar, so that cookies of one session are not sent in the next.
        session.close();
        QCOMPARE(session.cookies(), QString());
    }

    void formEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("date") << "03/31/2025" << QByteArray("03%2F31%2F2025");
        // A blank becomes "+" and not "%20", while the slash is escaped as "%2F".
        QTest::newRow("blank") << "DCW 2025/1" << QByteArray("DCW+2025%2F1");
        QTest::newRow("unreserved") << "aZ09-._~" << QByteArray("aZ09-._~");
        // The text is turned into UTF-8 before escaping, so "è" gives the two bytes C3 and A8. The
        // literal "+" has to become "%2B", since a bare one would be read as a blank.
        QTest::newRow("utf-8 upper hex") << "Caffè*+" << QByteArray("Caff%C3%A8%2A%2B");
    }

    void formEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(FormEncoding::encode(text), encoded);
    }

    void liferayLinesThroughTheClient()
    {
        // The simulator's guest page sends three Set-Cookie lines with
        // Expires dates; the client joins them and rule A keeps all three.
        TestDataRoot root;
        PortalSimHarness portal{root.secure()};
        PortalTokens tokens;
        SessionManager session(tokens);
        const PortalAnswer answer = PortalSimHarness::wait(
            session.getRequest(SessionManager::portalUrl(QStringLiteral("/portale/web/guest"))));
        QCOMPARE(answer.status, 200);
        // A missing header becomes an empty text, which then fails the check below with a readable
        // message.
        const QString joined = QString::fromLatin1(answer.header("set-cookie").value_or(QByteArray()));
        // This proves that the lines really arrived joined. Without it the jar checks could pass
        // on separate lines and say nothing about splitting.
        QVERIFY2(joined.contains(QStringLiteral("HttpOnly,COOKIE_SUPPORT=true")), qPrintable(joined));
        QVERIFY(joined.contains(QStringLiteral("Expires=Tue, 21-Apr-2099")));
        // Only the presence of the session id is checked; the two cookies after it have fixed
        // values.
        QVERIFY(session.jar().value(QStringLiteral("JSESSIONID")).has_value());
        QCOMPARE(session.jar().value(QStringLiteral("COOKIE_SUPPORT")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(
            session.jar().value(QStringLiteral("GUEST_LANGUAGE_ID")), std::optional<QString>(QStringLiteral("it_IT")));
    }

    void gzipAnswersAreDecoded()
    {
        TestDataRoot root;
        PortalSimHarness portal{root.secure()};
        // The fault has to be on before the request, since it changes how the answer is sent.
        portal.sim().faults().gzip = true;
        portal.storeValidCredentials();
        PortalTokens tokens;
        SessionManager session(tokens);
        const PortalAnswer answer = PortalSimHarness::wait(
            session.getRequest(SessionManager::portalUrl(QStringLiteral("/portale/web/guest"))));
        // The header still names gzip after decoding. That shows the answer did travel compressed,
        // so the readable text below is the work of the client.
        QCOMPARE(answer.header("content-encoding"), std::optional<QByteArray>("gzip"));
        QVERIFY2(answer.text.contains(QStringLiteral("Liferay.authToken")), qPrintable(answer.text));
    }

    void contentCodingsAndCharsets()
    {
        const QByteArray latin1 = QStringLiteral("Caffè").toLatin1();
        // With no charset in the content type the bytes are read as Latin-1, where "è" is the
        // single byte E8.
        QCOMPARE(BodyDecoding::decodeText(latin1, "text/html"), QStringLiteral("Caffè"));
        QCOMPARE(BodyDecoding::decodeText(QStringLiteral("Caffè").toUtf8(), "application/json;charset=UTF-8"),
            QStringLiteral("Caffè"));
        // The charset may be quoted and in lower case.
        QCOMPARE(BodyDecoding::decodeText(QStringLiteral("Caffè").toUtf8(), "text/plain; charset=\"utf-8\""),
            QStringLiteral("Caffè"));
        // A zlib stream ("deflate") and a raw one.
        const QByteArray zlib = qCompress(QByteArray("hello world")).mid(4);
        // qCompress() puts a four-byte length ahead of the zlib stream, which mid(4) above
        // removes.
        QCOMPARE(BodyDecoding::decodeContent(zlib, "deflate"), QByteArray("hello world"));
        // A zlib stream has a two-byte header and a four-byte checksum around the raw data.
        // Starting at 2 and taking six bytes less than the size leaves only the raw part, which
        // "deflate" must accept as well.
        QCOMPARE(BodyDecoding::decodeContent(zlib.mid(2, zlib.size() - 6), "deflate"), QByteArray("hello world"));
        // Brotli: "hello" compressed by the reference encoder.
        const QByteArray br = QByteArray::fromHex("0b028068656c6c6f03");
        QCOMPARE(BodyDecoding::decodeContent(br, "br"), QByteArray("hello"));
        // A body that does not match its stated coding throws; the undecoded bytes are not passed
        // on as text.
        QVERIFY_THROWS_EXCEPTION(std::exception, BodyDecoding::decodeContent("not gzip", "gzip"));
    }

    void serviceCallsSendTheServiceHeaders()
    {
        TestDataRoot root;
        PortalSimHarness portal{root.secure()};
        portal.storeValidCredentials();
        PortalTokens tokens;
        tokens.b2bCookie = QStringLiteral("cookie-token");
        tokens.b2bToken = QStringLiteral("x-token-value");
        SessionManager session(tokens);
        session.addCookie(QStringLiteral("JSESSIONID"), QStringLiteral("S1"));
        PortalSimHarness::wait(session.postDC("{}"));
        const auto& post = portal.sim().requests().last();
        // The fourteen service headers and Content-Type in order; the client
        // adds only Content-Length and its keep-alive Connection line.
        QCOMPARE(post.headerNames(),
            (QList<QByteArray>{"Cookie", "Host", "referer", "accept", "accept-encoding", "accept-language", "DNT",
                "x-xss-protection", "strict-transport-security", "x-content-type-options", "x-frame-options",
                "x-b2bcookie", "x-token", "User-Agent", "Content-Type", "Content-Length", "Connection"}));
        QCOMPARE(post.header("Cookie"), QByteArray("JSESSIONID=S1"));
        QCOMPARE(post.header("Host"), portal.sim().host().toUtf8());
        // The port and the thirteen digits of v vary from run to run, so the referer is matched by
        // pattern.
        QVERIFY(QRegularExpression(
            QStringLiteral("^https://127\\.0\\.0\\.1:\\d+/ser/documenticommercialionline/\\?v=\\d{13}$"))
                    .match(QString::fromLatin1(post.header("referer")))
                    .hasMatch());
        QCOMPARE(post.header("accept-encoding"), QByteArray("gzip, deflate, br"));
        QCOMPARE(post.header("x-b2bcookie"), QByteArray("cookie-token"));
        QCOMPARE(post.header("x-token"), QByteArray("x-token-value"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(post.header("User-Agent"), SessionManager::browserUserAgent());
        QVERIFY(QRegularExpression(QStringLiteral("^v=\\d{13}$")).match(QString::fromLatin1(post.query)).hasMatch());

        // The search page: the fragment is not sent, the query replaced.
        PortalSimHarness::wait(session.getRequestPage());
        const auto& page = portal.sim().requests().last();
        QCOMPARE(page.path, QByteArray("/ser/documenticommercialionline/"));
        const QByteArray today = FormEncoding::encode(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
        // Everything up to "v=" is fixed, including the order of the parameters. Both dates are
        // today, with the slashes escaped as in "03%2F31%2F2025".
        QVERIFY2(page.query.startsWith(
                     "dataDal=" + today + "&dataInvioAl=" + today + "&page=1&pages=1&perPage=10000&start=1&v="),
            page.query.constData());
        // The search page is fetched without a body, so the Content-Type of the post above must
        // not carry over.
        QVERIFY(!page.hasHeader("Content-Type"));
    }

    void tlsIsVerified()
    {
        // Without the test CA the simulator's certificate is refused.
        TestDataRoot root;
        PortalSimHarness portal{root.secure()};
        qputenv("LIRENZA_PORTAL_CA_FILE", "");
        PortalTokens tokens;
        SessionManager session(tokens);
        // The query carries a marker word so that the message can be searched for it below.
        const QString failure = PortalSimHarness::failureOf(
            session.getRequest(SessionManager::portalUrl(QStringLiteral("/portale/web/guest?secret=1"))));
        QVERIFY(!failure.isEmpty());
        // A failure text can end up on screen or in a log, so it must not repeat the query of the
        // address.
        QVERIFY2(!failure.contains(QStringLiteral("secret")), qPrintable(failure));
        // The connection fails during the TLS handshake, before any HTTP is sent, so the simulator
        // has recorded nothing.
        QVERIFY(portal.sim().requests().isEmpty());
    }
};

// Runs the tests without a GUI application. The moc file has to be included because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestCookieRules)
#include "test_cookie_rules.moc"
