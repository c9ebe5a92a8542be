#include "admin_server.h"
#include "invoice_area.h"
#include "portal_simulator.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

using PortalSim::Json;

namespace
{
struct Answer {
    int status = 0;
    QByteArray body;
};

// One request, waited for on the event loop. Empty header values are left out.
Answer send(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const QByteArray& body = {},
    const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QString& caFile = {})
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty() || method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!caFile.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(caFile));
        request.setSslConfiguration(tls);
    }
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, body));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000); }();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QByteArray loginForm(const char* pin)
{
    return QByteArrayLiteral("_58_login=RSSMRA80A01H501U&_58_pin=") + pin + "&_58_password=demo";
}
} // namespace

// The simulator's fault switches reached over its loopback admin endpoint,
// from the library and from the program a person starts.
class TestPortalSimAdmin : public QObject
{
    Q_OBJECT
private slots:
    void switchesOverHttp_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("origin"); // empty: none sent
        QTest::addColumn<QByteArray>("host"); // empty: the one the URL gives
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("faults"); // switches expected afterwards (JSON, a subset)

        QTest::newRow("flag on") << QByteArray("POST") << "/admin/refuseDocument" << QByteArray("true") << QByteArray()
                                 << QByteArray() << 200 << R"({"refuseDocument":true})";
        QTest::newRow("count") << QByteArray("POST") << "/admin/refuseNextDocuments" << QByteArray(" 2\n")
                               << QByteArray() << QByteArray() << 200 << R"({"refuseNextDocuments":2})";
        QTest::newRow("delay") << QByteArray("POST") << "/admin/delayMs" << QByteArray("40000") << QByteArray()
                               << QByteArray() << 200 << R"({"delayMs":40000})";
        QTest::newRow("flag needs a boolean") << QByteArray("POST") << "/admin/gzip" << QByteArray("1") << QByteArray()
                                              << QByteArray() << 400 << R"({"gzip":false})";
        QTest::newRow("negative number") << QByteArray("POST") << "/admin/delayMs" << QByteArray("-5") << QByteArray()
                                         << QByteArray() << 400 << R"({"delayMs":0})";
        QTest::newRow("not JSON") << QByteArray("POST") << "/admin/holdAfterAccept" << QByteArray("yes") << QByteArray()
                                  << QByteArray() << 400 << R"({"holdAfterAccept":false})";
        QTest::newRow("unknown switch") << QByteArray("POST") << "/admin/explode" << QByteArray("true") << QByteArray()
                                        << QByteArray() << 400 << "{}";
        QTest::newRow("from a web page") << QByteArray("POST") << "/admin/refuseLogin" << QByteArray("true")
                                         << QByteArray("http://example.com") << QByteArray() << 403
                                         << R"({"refuseLogin":false})";
        QTest::newRow("another host name")
            << QByteArray("POST") << "/admin/refuseLogin" << QByteArray("true") << QByteArray()
            << QByteArray("rebound.example.com") << 403 << R"({"refuseLogin":false})";
        QTest::newRow("unknown path") << QByteArray("GET") << "/admin/nothing" << QByteArray() << QByteArray()
                                      << QByteArray() << 404 << "{}";
        QTest::newRow("invoice PUT status") << QByteArray("POST") << "/admin/putStatus" << QByteArray("503")
                                            << QByteArray() << QByteArray() << 200 << R"({"putStatus":503})";
        QTest::newRow("conversion fails") << QByteArray("POST") << "/admin/failConversion" << QByteArray("true")
                                          << QByteArray() << QByteArray() << 200 << R"({"failConversion":true})";
        QTest::newRow("number list lag") << QByteArray("POST") << "/admin/numberListLag" << QByteArray("3")
                                         << QByteArray() << QByteArray() << 200 << R"({"numberListLag":3})";
        QTest::newRow("wrong certificate") << QByteArray("POST") << "/admin/wrongCertificate" << QByteArray("true")
                                           << QByteArray() << QByteArray() << 200 << R"({"wrongCertificate":true})";
        QTest::newRow("50 MB answers") << QByteArray("POST") << "/admin/hugeAnswerMb" << QByteArray("50")
                                       << QByteArray() << QByteArray() << 200 << R"({"hugeAnswerMb":50})";
        QTest::newRow("web page answers") << QByteArray("POST") << "/admin/htmlAnswers" << QByteArray("true")
                                          << QByteArray() << QByteArray() << 200 << R"({"htmlAnswers":true})";
        QTest::newRow("GET does not set") << QByteArray("GET") << "/admin/forgetDocuments" << QByteArray()
                                          << QByteArray() << QByteArray() << 404 << R"({"forgetDocuments":false})";
    }
    void switchesOverHttp()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QFETCH(QString, faults);

        PortalSim::PortalSimulator sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        PortalSim::AdminServer admin(sim);
        QVERIFY2(admin.start(), qPrintable(admin.errorString()));
        QCOMPARE(admin.address(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(admin.url(), QStringLiteral("http://127.0.0.1:%1").arg(admin.port()));

        QNetworkAccessManager nam;
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!origin.isEmpty())
            headers.append({"Origin", origin});
        if (!host.isEmpty())
            headers.append({"Host", host + ':' + QByteArray::number(admin.port())});
        const Answer answer = send(nam, method, QUrl(admin.url() + path), body, headers);
        QCOMPARE(answer.status, status);
        const Json now = sim.faults().toJson();
        const Json expected = Json::parse(faults.toStdString());
        for (const auto& [name, value] : expected.items())
            QCOMPARE(QString::fromStdString(now.at(name).dump()), QString::fromStdString(value.dump()));
        const Json reply = Json::parse(answer.body.toStdString());
        if (status == 200)
            QCOMPARE(QString::fromStdString(reply.at("faults").dump()), QString::fromStdString(now.dump()));
        else
            QVERIFY(!reply.at("error").get<std::string>().empty());
    }

    void stateReleaseAndReset()
    {
        PortalSim::PortalSimulator sim;
        QVERIFY(sim.start());
        PortalSim::AdminServer admin(sim);
        QVERIFY(admin.start());
        QNetworkAccessManager nam;
        const QString base = admin.url() + QStringLiteral("/admin/");

        const Answer initial = send(nam, "GET", QUrl(base + QStringLiteral("state")));
        QCOMPARE(initial.status, 200);
        const Json state = Json::parse(initial.body.toStdString());
        QCOMPARE(QString::fromStdString(state.at("faults").dump()),
            QString::fromStdString(PortalSim::Faults().toJson().dump()));
        QCOMPARE(state.at("heldAnswers").get<int>(), 0);
        QCOMPARE(state.at("documents").get<int>(), 0);
        for (const char* name : {"refuseLogin", "refuseDocument", "refuseNextDocuments", "holdAfterAccept",
                 "forgetDocuments", "delayMs", "serviceStatus", "gzip", "malformedJson"})
            QVERIFY2(state.at("faults").contains(name), name);

        QCOMPARE(send(nam, "POST", QUrl(base + QStringLiteral("serviceStatus")), "500").status, 200);
        QCOMPARE(send(nam, "POST", QUrl(base + QStringLiteral("forgetDocuments")), "true").status, 200);
        QCOMPARE(sim.faults().serviceStatus, 500);
        QVERIFY(sim.faults().forgetDocuments);
        QCOMPARE(send(nam, "POST", QUrl(base + QStringLiteral("release"))).status, 200);
        QCOMPARE(send(nam, "POST", QUrl(base + QStringLiteral("reset"))).status, 200);
        QCOMPARE(sim.faults().serviceStatus, 0);
        QVERIFY(!sim.faults().forgetDocuments);
    }

    // The invoice area's seeded lists and state changes, over HTTP.
    void invoiceSeedingOverHttp()
    {
        PortalSim::PortalSimulator sim;
        QVERIFY(sim.start());
        PortalSim::AdminServer admin(sim);
        QVERIFY(admin.start());
        QNetworkAccessManager nam;
        const QString base = admin.url() + QStringLiteral("/admin/");
        const auto post = [&](const char* name, const QByteArray& body) {
            return send(nam, "POST", QUrl(base + QString::fromLatin1(name)), body);
        };

        const QByteArray numbers = R"([{"tipoDocumento":"FA","numeroDocumento":"41/2026"}])";
        const Answer seeded = post("invoiceNumbers", numbers);
        QCOMPARE(seeded.status, 200);
        QCOMPARE(Json::parse(seeded.body.toStdString()).at("invoices").at("seededNumbers").dump(),
            Json::parse(numbers.toStdString()).dump());
        QCOMPARE(post("invoiceNumbers", R"([{"numeroDocumento":7}])").status, 400);
        QCOMPARE(post("invoiceNumbers", "5").status, 400);
        QCOMPARE(sim.invoices().seededNumbers().size(), size_t(1));

        QCOMPARE(post("seedReceived", "4").status, 200);
        QCOMPARE(sim.invoices().received().size(), 4);
        QCOMPARE(sim.invoices().received().last().date, QDate::currentDate());
        QCOMPARE(post("seedTransmitted", "-1").status, 400);
        const Answer transmitted = post("seedTransmitted", "2");
        QCOMPARE(Json::parse(transmitted.body.toStdString()).at("invoices").at("transmitted").get<int>(), 2);
        QCOMPARE(sim.invoices().issued().first().stateIndex, 0);
        QCOMPARE(post("advanceInvoices", "").status, 200);
        QCOMPARE(sim.invoices().issued().first().stateIndex, 1);

        // Files made to order: chosen numbers, a lot, a signed file.
        QCOMPARE(post("seedIssued", R"([{"numero":"10"},{"numero":"9","bodies":3,"data":"2026-11-30"}])").status, 200);
        const auto& issued = sim.invoices().issued();
        QCOMPARE(issued.at(2).numero, QStringLiteral("10"));
        QCOMPARE(issued.at(3).date, QDate(2026, 11, 30));
        QCOMPARE(issued.at(3).xml.count("<FatturaElettronicaBody>"), 3);
        QVERIFY(issued.at(3).xml.contains("<Numero>123-3</Numero>"));
        QCOMPARE(post("seedReceivedFile", R"({"signed":true})").status, 200);
        QVERIFY(sim.invoices().received().last().xml.startsWith("\x30\x82"));
        QCOMPARE(post("seedIssued", R"({"bodies":2})").status, 400); // no number
        QCOMPARE(post("seedIssued", R"({"numero":"1","sample":"../x.xml"})").status, 400);
        QCOMPARE(post("seedReceivedFile", R"({"bodies":"2"})").status, 400);
    }

    // The program prints lines a person pastes into a shell, then obeys its
    // admin endpoint: a refused login is seen by an HTTPS client that trusts
    // the printed CA file.
    void programPrintsSettingsAndObeysSwitches()
    {
        QProcess program;
        program.setProgram(QStringLiteral(LIRENZA_BINARY_DIR "/tools/portal-sim/lirenza-portal-sim"));
        program.setArguments({QStringLiteral("--pin"), QStringLiteral("24681357")});
        program.start();
        // Three lines, or the program ended.
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning || program.peek(4096).count('\n') >= 3, 20000);
        QCOMPARE(program.state(), QProcess::Running);
        const QString host = QString::fromUtf8(program.readLine()).trimmed();
        const QString ca = QString::fromUtf8(program.readLine()).trimmed();
        const QString adminLine = QString::fromUtf8(program.readLine()).trimmed();

        const auto hostMatch
            = QRegularExpression(QStringLiteral("^LIRENZA_PORTAL_HOST=(127\\.0\\.0\\.1:\\d+)$")).match(host);
        QVERIFY2(hostMatch.hasMatch(), qPrintable(host));
        QVERIFY2(ca.startsWith(QStringLiteral("LIRENZA_PORTAL_CA_FILE=")), qPrintable(ca));
        const QString caFile = ca.section(QLatin1Char('='), 1);
        QCOMPARE(caFile, PortalSim::PortalSimulator::defaultCertDir() + QStringLiteral("/ca.pem"));
        QVERIFY(QFile::exists(caFile));
        const auto adminMatch
            = QRegularExpression(QStringLiteral("^PORTAL_SIM_ADMIN=(http://127\\.0\\.0\\.1:\\d+)$")).match(adminLine);
        QVERIFY2(adminMatch.hasMatch(), qPrintable(adminLine));

        QNetworkAccessManager nam;
        const QUrl login(QStringLiteral("https://%1/portale/home?p_p_id=58").arg(hostMatch.captured(1)));
        const Answer accepted = send(nam, "POST", login, loginForm("24681357"), {}, caFile);
        QCOMPARE(accepted.status, 302);

        const QUrl refuse(adminMatch.captured(1) + QStringLiteral("/admin/refuseLogin"));
        const Answer switched = send(nam, "POST", refuse, "true");
        QCOMPARE(switched.status, 200);
        QVERIFY(Json::parse(switched.body.toStdString()).at("faults").at("refuseLogin").get<bool>());
        const Answer refused = send(nam, "POST", login, loginForm("24681357"), {}, caFile);
        QCOMPARE(refused.status, 200);
        QVERIFY(refused.body.contains("Credenziali non valide"));

        program.kill();
        QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 20000);
    }
};

QTEST_GUILESS_MAIN(TestPortalSimAdmin)
#include "test_portal_sim_admin.moc"
