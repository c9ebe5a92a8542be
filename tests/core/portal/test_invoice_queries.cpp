// The invoice archive (received and issued lists, file download) and the
// delivery monitoring through the service layers, against the portal
// simulator over TLS.
#include "portal/auth_service.h"
#include "portal/invoice_query_requests.h"
#include "portal/receipt_service.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include "invoice_area.h"
#include "sim_http.h"

#include <QTest>
#include <QUrl>

namespace
{
const QByteArray filePrefix = "/cons/cons-services/rs/fatture/file/FPR";
const QByteArray monitoringPath = "/ser/api/monitoraggio/v1/monitoraggio/fatture/";

QStringList queryNames(const PortalSim::Request& request)
{
    QStringList names;
    for (const auto& [name, value] : PortalSim::decodeForm(request.query))
        names.append(name);
    return names;
}

QString refererPath(const PortalSim::Request& request)
{
    return QUrl(QString::fromUtf8(request.header("referer"))).path();
}

// A small invoice put straight into the simulator, as the send would.
PortalSim::Json smallInvoice(const char* numero, const char* client)
{
    PortalSim::Json doc;
    doc["FatturaElettronicaHeader"]["CessionarioCommittente"]["DatiAnagrafici"]["Anagrafica"]["Denominazione"] = client;
    PortalSim::Json body;
    body["DatiGenerali"]["DatiGeneraliDocumento"]
        = {{"Data", QDate::currentDate().toString(Qt::ISODate).toStdString()}, {"Numero", numero}};
    body["DatiBeniServizi"]["DatiRiepilogo"]
        = PortalSim::Json::array({{{"AliquotaIVA", "22.00"}, {"ImponibileImporto", "5.00"}, {"Imposta", "1.10"}},
            {{"AliquotaIVA", "10.00"}, {"ImponibileImporto", "2.00"}, {"Imposta", "0.20"}}});
    doc["FatturaElettronicaBody"] = PortalSim::Json::array({body});
    return doc;
}
} // namespace

class TestInvoiceQueries : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        m_portal = std::make_unique<PortalSimHarness>(m_root->secure());
        m_portal->storeValidCredentials();
    }
    void cleanup()
    {
        m_portal.reset();
        m_root.reset();
    }

    void receivedSearchAsksTheMonthWithOneQueryParameter()
    {
        auto& sim = m_portal->sim();
        QCOMPARE(sim.invoices().seedReceived(3, QDate(2026, 3, 30)), QString());
        const OrderedJson found = PortalSimHarness::wait(ReceiptService::searchFatture(
            m_portal->client(), QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31")));

        const auto requests
            = sim.requestsTo("/cons/cons-services/rs/fe/ricevute/dal/01032026/al/31032026/ricerca/ricezione");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(queryNames(requests.first()), QStringList{QStringLiteral("v")});
        QCOMPARE(refererPath(requests.first()), QStringLiteral("/cons/cons-web/"));
        // 30 and 31 March; 1 April is outside.
        QCOMPARE(found["fatture"].size(), size_t(2));
        QCOMPARE(found["fatture"][0]["dataFattura"].get<std::string>(), std::string("2026-03-30"));
        QVERIFY(!found["fatture"][0]["denominazioneEmittente"].get<std::string>().empty());
        QVERIFY(m_portal->client().session().isClosed());
    }

    void issuedSearchListsWhatWasPut()
    {
        auto& invoices = m_portal->sim().invoices();
        // Through the simulator's own conversion path, as a PUT does.
        putDirectly(smallInvoice("12", "Rossi Forniture S.r.l."));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const OrderedJson found
            = PortalSimHarness::wait(ReceiptService::searchFattureInviate(m_portal->client(), today, today));
        QCOMPARE(found["fatture"].size(), size_t(1));
        const OrderedJson& entry = found["fatture"][0];
        QCOMPARE(entry["numeroFattura"].get<std::string>(), std::string("12"));
        QCOMPARE(entry["denominazioneCliente"].get<std::string>(), std::string("Rossi Forniture S.r.l."));
        QCOMPARE(entry["imponibile"].get<std::string>(), std::string("7.00"));
        QCOMPARE(entry["imposta"].get<std::string>(), std::string("1.30"));
        QCOMPARE(QString::fromStdString(entry["idFattura"].get<std::string>()), invoices.issued().first().idFattura);
        const QString day = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        QCOMPARE(m_portal->sim()
                     .requestsTo("/cons/cons-services/rs/fe/emesse/dal/" + day.toLatin1() + "/al/" + day.toLatin1())
                     .size(),
            1);
    }

    // Failures reach the screens with one "Exception: " per layer.
    void failureTexts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        const QString three = QStringLiteral("Exception: Exception: Exception: ");
        QTest::newRow("received over 31 days") << "received"
                                               << "2026-01-01"
                                               << "2026-03-31"
                                               << "" << three + InvoiceMessages::rangeTooLong;
        QTest::newRow("issued over 31 days") << "issued"
                                             << "2026-01-01"
                                             << "2026-02-15"
                                             << "" << three + InvoiceMessages::rangeTooLong;
        QTest::newRow("received refused by the switch") << "received"
                                                        << "2026-03-01"
                                                        << "2026-03-02"
                                                        << "refuseSearchRange" << three + InvoiceMessages::rangeTooLong;
        QTest::newRow("issued, bad date") << "issued"
                                          << "01/03/2026"
                                          << "2026-03-31"
                                          << "" << three + QStringLiteral("Invalid date format: 01/03/2026");
        QTest::newRow("monitoring 406") << "monitoring"
                                        << ""
                                        << ""
                                        << "406"
                                        << QStringLiteral("Exception: ") + three + InvoiceMessages::monitoringRefused;
    }

    void failureTexts()
    {
        QFETCH(QString, operation);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, fault);
        QFETCH(QString, text);
        auto& sim = m_portal->sim();
        if (fault == QLatin1String("refuseSearchRange"))
            sim.faults().refuseSearchRange = true;
        else if (!fault.isEmpty())
            sim.faults().invoiceStatus = fault.toInt();
        PortalClient& client = m_portal->client();
        QString failure;
        if (operation == QLatin1String("received"))
            failure = PortalSimHarness::failureOf(ReceiptService::searchFatture(client, from, to));
        else if (operation == QLatin1String("issued"))
            failure = PortalSimHarness::failureOf(ReceiptService::searchFattureInviate(client, from, to));
        else
            failure = PortalSimHarness::failureOf(ApiService::getFattureTrasmesse(client));
        QCOMPARE(failure, text);
    }

    void fileDownloadAsksTheIdWithItsThreeParameters()
    {
        const QByteArray answer = PortalSimHarness::wait(ReceiptService::getFattura(m_portal->client(), "12345"));
        const auto requests = m_portal->sim().requestsTo(filePrefix + "12345");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(queryNames(requests.first()),
            (QStringList{QStringLiteral("v"), QStringLiteral("download"), QStringLiteral("tipoFile")}));
        QCOMPARE(requests.first().queryValue(QStringLiteral("download")), QStringLiteral("0"));
        QCOMPARE(requests.first().queryValue(QStringLiteral("tipoFile")), QStringLiteral("FILE_FATTURA"));
        QCOMPARE(refererPath(requests.first()), QStringLiteral("/ser/documenticommercialionline/"));
        // Unknown here: the portal's own answer comes back as it is.
        QVERIFY(answer.contains("File non trovato"));
    }

    void fileIdIsOnePathSegment()
    {
        PortalSimHarness::wait(ReceiptService::getFattura(m_portal->client(), QStringLiteral("A/B 7?x")));
        const auto& last = m_portal->sim().requests().last();
        QCOMPARE(last.path, filePrefix + "A%2FB%207%3Fx");
        QCOMPARE(queryNames(last).size(), 3);
    }

    void downloadedFilesAreTheBytesServed()
    {
        auto& invoices = m_portal->sim().invoices();
        putDirectly(smallInvoice("13", "Caffè Ñandú S.p.A."));
        QCOMPARE(invoices.seedReceived(1, QDate::currentDate()), QString());
        const PortalSim::IssuedInvoice& issued = invoices.issued().first();
        QVERIFY(issued.xml.contains("Caffè Ñandú"));
        const QByteArray put = PortalSimHarness::wait(ReceiptService::getFattura(m_portal->client(), issued.idFattura));
        QCOMPARE(put, issued.xml);
        const QByteArray received = PortalSimHarness::wait(
            ReceiptService::getFattura(m_portal->client(), invoices.received().first().idFattura));
        QCOMPARE(received, invoices.received().first().xml);
    }

    void monitoringAsksOnePageWithTwelveParameters()
    {
        auto& invoices = m_portal->sim().invoices();
        invoices.seedTransmitted(60, QDate::currentDate());
        const QString text = PortalSimHarness::wait(ApiService::getFattureTrasmesse(m_portal->client()));
        const OrderedJson answer = OrderedJson::parse(text.toStdString());
        QCOMPARE(answer["elencoRisultati"].size(), size_t(50));
        QCOMPARE(answer["elencoRisultati"][0]["stato"].get<std::string>(), std::string("In elaborazione"));

        const auto requests = m_portal->sim().requestsTo(monitoringPath);
        QCOMPARE(requests.size(), 1);
        const auto query = PortalSim::decodeForm(requests.first().query);
        const QStringList expected = {QStringLiteral("v"), QStringLiteral("formato"), QStringLiteral("idFiscCedente"),
            QStringLiteral("idFiscDestinatario"), QStringLiteral("idFiscEmittente"),
            QStringLiteral("idFiscTrasmittente"), QStringLiteral("idSdi"), QStringLiteral("perPage"),
            QStringLiteral("start"), QStringLiteral("statoFattura"), QStringLiteral("statoFile"),
            QStringLiteral("tipoFattura")};
        QCOMPARE(queryNames(requests.first()), expected);
        int empty = 0;
        for (const auto& [name, value] : query)
            empty += value.isEmpty() ? 1 : 0;
        QCOMPARE(empty, 7);
        QVERIFY(requests.first().query.contains("&idSdi=&"));
        QCOMPARE(requests.first().queryValue(QStringLiteral("perPage")), QStringLiteral("50"));
        QCOMPARE(requests.first().queryValue(QStringLiteral("tipoFattura")), QStringLiteral("TRASMESSA"));
        QCOMPARE(refererPath(requests.first()), QStringLiteral("/ser/monitoraggio-web/"));
        QCOMPARE(requests.first().header("User-Agent"), SessionManager::monitoringUserAgent());

        // The portal moves the states on; the next ask sees it.
        invoices.advanceStates();
        const OrderedJson later = OrderedJson::parse(
            PortalSimHarness::wait(ApiService::getFattureTrasmesse(m_portal->client())).toStdString());
        QCOMPARE(later["elencoRisultati"][0]["stato"].get<std::string>(), std::string("Inviata"));
    }

    // Any status but 200 is the empty text; 401 and 403 also close the
    // session, before the operation would.
    void monitoringOtherThan200IsEmptyText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closed");
        QTest::newRow("500") << 500 << false;
        QTest::newRow("503") << 503 << false;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
    }

    void monitoringOtherThan200IsEmptyText()
    {
        QFETCH(int, status);
        QFETCH(bool, closed);
        m_portal->sim().invoices().seedTransmitted(2, QDate::currentDate());
        m_portal->sim().faults().invoiceStatus = status;
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        SessionManager& session = m_portal->client().session();
        QCOMPARE(PortalSimHarness::wait(GetFatturetrasmesse(session).performRequest()), QString());
        QCOMPARE(session.isClosed(), closed);
        QCOMPARE(PortalSimHarness::wait(ApiService::getFattureTrasmesse(m_portal->client())), QString());
    }

    // The received search closes the session on 401 and 403 and still hands
    // the body on; the issued search leaves the session to its caller.
    void searchesOn401_data()
    {
        QTest::addColumn<bool>("received");
        QTest::addColumn<bool>("closed");
        QTest::newRow("received") << true << true;
        QTest::newRow("issued") << false << false;
    }

    void searchesOn401()
    {
        QFETCH(bool, received);
        QFETCH(bool, closed);
        PortalSimHarness::wait(AuthService::authenticateFatture(m_portal->client()));
        m_portal->sim().faults().invoiceStatus = 401;
        SessionManager& session = m_portal->client().session();
        const QString from = QStringLiteral("2026-03-01");
        const QString body = received
            ? PortalSimHarness::wait(GetRequestFatture(session).performRequest(from, from))
            : PortalSimHarness::wait(GetRequestFattureInviate(session).performRequest(from, from));
        QVERIFY(body.contains(QLatin1String("errore")));
        QCOMPARE(session.isClosed(), closed);
    }

    void closingTwiceIsHarmless()
    {
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        SessionManager& session = m_portal->client().session();
        session.close();
        session.close();
        QVERIFY(session.isClosed());
        QVERIFY(session.cookies().isEmpty());
        // A closed session sends nothing more.
        const qsizetype before = m_portal->sim().requests().size();
        const QString failure = PortalSimHarness::failureOf(session.getRequestInfoFattura(QStringLiteral("1")));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(m_portal->sim().requests().size(), before);
    }

private:
    // Puts an invoice through the client's session as the send does.
    void putDirectly(const PortalSim::Json& doc)
    {
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
        auto task = m_portal->client().session().serviceCall("PUT",
            SessionManager::portalUrl(QStringLiteral("/ser/api/fatture/v1/ul/me/fatture/ultima/")),
            {{QStringLiteral("v"), SessionManager::timestamp()}}, SessionManager::documentsReferer,
            QByteArray::fromStdString(doc.dump()));
        QCOMPARE(PortalSimHarness::wait(std::move(task)).status, 200);
    }

    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<PortalSimHarness> m_portal;
};

QTEST_GUILESS_MAIN(TestInvoiceQueries)
#include "test_invoice_queries.moc"
