// Submission, void and receipt queries through the service layers, against
// the portal simulator over TLS.
#include "portal/auth_service.h"
#include "portal/receipt_requests.h"
#include "portal/receipt_service.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include <QTest>

namespace
{
// Submissions, voids and searches all go to this path, told apart by method and query. A single
// document is read at this path with its id appended.
const QByteArray documentsPath = "/ser/api/documenti/v1/doc/documenti/";

// The worked example's cart: Caffè twice at 1.20 (10%), Panino 4.50 (22%),
// Giornale 1.50 (N2), Acqua 0.99 (22%).
CartBucket workedCart()
{
    // Each price in a list is one unit sold, so Caffè has two entries and not a quantity. The sum
    // is 2.40 + 4.50 + 1.50 + 0.99 = 9.39.
    return {{QStringLiteral("Caffè"), {1.20, 1.20}}, {QStringLiteral("Panino"), {4.50}},
        {QStringLiteral("Giornale"), {1.50}}, {QStringLiteral("Acqua"), {0.99}}};
}

VatCodes workedCodes()
{
    // The keys must match the product names of the cart. Only the leading code reaches the portal:
    // "10%" is sent as "10" and "N2 Non soggette" as "N2".
    return {{QStringLiteral("Caffè"), QStringLiteral("10%")}, {QStringLiteral("Panino"), QStringLiteral("22%")},
        {QStringLiteral("Giornale"), QStringLiteral("N2 Non soggette")},
        {QStringLiteral("Acqua"), QStringLiteral("22%")}};
}

// Builds one expected line of the document. The quantity is fixed at 1.00, so two units of a
// product need two lines. The amounts come in as text, which keeps the expected decimals
// independent of the code under test. For 1.20 at 10% the net is 1.20 / 1.10 = 1.09090909 and the
// VAT 0.10909091.
QByteArray line(const char* name, const char* rate, const char* gross, const char* net, const char* vat)
{
    return QByteArray(
               R"({"idElementoContabile":"","resiPregressi":"0.00","reso":"0.00","quantita":"1.00","descrizioneProdotto":")")
        + name + R"(","prezzoLordo":")" + gross + R"(","prezzoUnitario":")" + net
        + R"(","scontoUnitario":"0.00000000","scontoLordo":"0.00000000","aliquotaIVA":")" + rate + R"(","importoIVA":")"
        + vat + R"(","imponibile":")" + net + R"(","imponibileNetto":")" + net + R"(","totale":")" + gross
        + R"(","omaggio":"N"})";
}

// Builds the complete expected body as text, since the test compares bytes and so fixes key order
// and decimals too. The totals are the sums of the lines: net 8.18181818 and VAT 1.20818182,
// together 9.39. The seller is inserted as it comes, and only the PC and PE amounts change between
// rows.
QByteArray workedExampleBody(const QByteArray& seller, const char* cash, const char* card)
{
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    return R"({"datiTrasmissione":{"formato":"DCW10"},"cedentePrestatore":)" + seller
        + R"(,"documentoCommerciale":{"cfCessionarioCommittente":"","flagDocCommPerRegalo":false,"progressivoCollegato":"",)"
          R"("dataOra":")"
        + today
        + R"(","multiAttivita":{"codiceAttivita":"","descAttivita":""},"importoTotaleIva":"1.20818182",)"
          R"("scontoTotale":"0.00000000","scontoTotaleLordo":"0.00000000","totaleImponibile":"8.18181818",)"
          R"("ammontareComplessivo":"9.39000000","totaleNonRiscosso":"0.00000000","elementiContabili":[)"
        + line("Caffè", "10", "1.20000000", "1.09090909", "0.10909091") + ','
        + line("Caffè", "10", "1.20000000", "1.09090909", "0.10909091") + ','
        + line("Panino", "22", "4.50000000", "3.68852459", "0.81147541") + ','
        + line("Giornale", "N2", "1.50000000", "1.50000000", "0.00000000") + ','
        + line("Acqua", "22", "0.99000000", "0.81147541", "0.17852459") + R"(],"vendita":[{"tipo":"PC","importo":")"
        + cash + R"("},{"tipo":"PE","importo":")" + card
        + R"("},{"tipo":"TR","importo":"0.00","numero":"0"},{"tipo":"NR_EF","importo":"0.00"},)"
          R"({"tipo":"NR_PS","importo":"0.00"},{"tipo":"NR_CS","importo":"0.00"}],"scontoAbbuono":"0.00",)"
          R"("importoDetraibileDeducibile":"0.00000000"},"flagIdentificativiModificati":false})";
}

QString text(const OrderedJson& json, const char* key)
{
    // A missing key gives an empty text, so a comparison with an empty text also passes when the
    // key is absent. A value of another type, such as a number, throws instead.
    return QString::fromStdString(json.value(key, std::string()));
}
} // namespace

// Calls the service functions with the client of a simulated portal, then checks both sides: the
// answer or failure text the caller gets, and the requests and documents the simulator recorded.
// Faults and fiscal data are set on the simulator before the call they are meant to affect.
// Failure texts are compared with their repeated "Exception: " prefixes, so changing how errors
// are wrapped breaks these tests.
class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so documents, faults and recorded requests start
    // afresh. This is what lets the tests count documents and use first().
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        m_portal = std::make_unique<PortalSimHarness>(m_root->secure());
        m_portal->storeValidCredentials();
    }
    void cleanup()
    {
        // The harness was built from the data root, so it goes first.
        m_portal.reset();
        m_root.reset();
    }

    void workedExampleReachesThePortalByteForByte_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QByteArray>("cash");
        QTest::addColumn<QByteArray>("card");
        // A cash payment of 9.39 is rounded to 9.40, while the document total stays 9.39. A card
        // pays the exact amount.
        QTest::newRow("cash") << "PC" << QByteArray("9.40") << QByteArray("0.00");
        QTest::newRow("card") << "PE" << QByteArray("0.00") << QByteArray("9.39");
    }

    void workedExampleReachesThePortalByteForByte()
    {
        QFETCH(QString, payment);
        QFETCH(QByteArray, cash);
        QFETCH(QByteArray, card);
        auto& sim = m_portal->sim();
        // A seller with an accented name, to see UTF-8 written as is.
        PortalSim::Json seller = sim.fiscalData();
        seller["altriDatiIdentificativi"]["denominazione"] = "Caffè \"Roma\"";
        // Set before the sale, because sending fetches the seller from the portal.
        sim.setFiscalData(seller);

        const OrderedJson answer = PortalSimHarness::wait(
            ApiService::sendDC(m_portal->client(), workedCart(), workedCodes(), payment, QString()));
        // The default is the opposite of the expected value, so an answer without "esito" fails
        // too.
        QCOMPARE(answer.value("esito", false), true);
        QVERIFY(!text(answer, "idtrx").isEmpty());

        const auto posts = sim.requestsTo(documentsPath);
        QCOMPARE(posts.last().method, QByteArray("POST"));
        const QByteArray sellerText = QByteArray::fromStdString(seller.dump());
        // Checks the expected text itself first: if dump() escaped the accent, the comparison
        // below would no longer prove what it should.
        QVERIFY(sellerText.contains("Caffè \\\"Roma\\\""));
        // The seller fetched from the portal must come back in the post unchanged, down to the
        // order of its keys.
        QCOMPARE(posts.last().body, workedExampleBody(sellerText, cash, card));
        // The fiscal data were fetched first, in the same session.
        QCOMPARE(sim.requests().at(sim.requests().size() - 2).path,
            QByteArray("/ser/api/documenti/v1/doc/documenti/dati/fiscali"));
        QCOMPARE(sim.documents().size(), 1);
    }

    void aRefusedDocumentIsAnAnswerNotAFailure()
    {
        // The refusal arrives as a normal answer with "esito" false and a list of errors, so the
        // caller must look at the answer and cannot rely on an exception.
        m_portal->sim().faults().refuseDocument = true;
        const OrderedJson answer = PortalSimHarness::wait(
            ApiService::sendDC(m_portal->client(), workedCart(), workedCodes(), QStringLiteral("PC"), QString()));
        // The default is true here, so a missing "esito" cannot pass for a refusal.
        QCOMPARE(answer.value("esito", true), false);
        QCOMPARE(QString::fromStdString(answer["errori"][0].value("descrizione", std::string())),
            QStringLiteral("Documento rifiutato"));
    }

    // Every row fails before anything is certified: posted is false throughout, which tells a
    // caller that such a sale is not on the portal.
    void submissionFailures_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<bool>("emptyFiscalData");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("posted");
        // An unknown payment code is refused by name, and no document is sent with it.
        QTest::newRow("bad payment code")
            << "XX" << false << false << "Exception: Exception: Error: Invalid payment method: XX" << false;
        QTest::newRow("empty fiscal data")
            << "PC" << true << false << "Exception: Exception: Error: Decoded JSON is empty" << false;
        // Only the start of the parser's message is compared, as the rest depends on the library's
        // wording and the text it read.
        QTest::newRow("malformed answer")
            << "PC" << false << true << "Exception: Exception: Error: [json.exception.parse_error" << false;
    }

    void submissionFailures()
    {
        QFETCH(QString, payment);
        QFETCH(bool, emptyFiscalData);
        QFETCH(bool, malformed);
        QFETCH(QString, expected);
        QFETCH(bool, posted);
        auto& sim = m_portal->sim();
        if (emptyFiscalData)
            sim.setFiscalData(PortalSim::Json::object());
        sim.faults().malformedJson = malformed;
        const QString failure = PortalSimHarness::failureOf(
            ApiService::sendDC(m_portal->client(), workedCart(), workedCodes(), payment, QString()));
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
        bool anyPost = false;
        // Searches use the same path as submissions, so the method has to be checked before a
        // request counts as a post.
        for (const auto& r : sim.requestsTo(documentsPath))
            anyPost |= r.method == "POST";
        QCOMPARE(anyPost, posted);
    }

    void voidingACertifiedDocument()
    {
        auto& sim = m_portal->sim();
        // The sale carries a customer code, so that the void below can be seen to leave it out.
        const OrderedJson sale = PortalSimHarness::wait(ApiService::sendDC(
            m_portal->client(), workedCart(), workedCodes(), QStringLiteral("PC"), QStringLiteral("ABCD1234")));
        const QString idtrx = text(sale, "idtrx");
        // The void is built from the document as the portal returns it, not from the cart, so it
        // has to be read back first.
        const OrderedJson document = PortalSimHarness::wait(ReceiptService::getScontrino(m_portal->client(), idtrx));
        QCOMPARE(text(document["datiTrasmissione"], "numeroProgressivo"), sim.documents().first().numeroProgressivo);
        QCOMPARE(text(document["documentoCommerciale"], "cfCessionarioCommittente"), QStringLiteral("ABCD1234"));

        const OrderedJson voided = PortalSimHarness::wait(ReceiptService::annullaDC(m_portal->client(), document));
        QCOMPARE(voided.value("esito", false), true);
        // The last request to this path is the void just posted; parsing it lets single fields be
        // checked without fixing the whole body.
        const OrderedJson body = OrderedJson::parse(sim.requestsTo(documentsPath).last().body.toStdString());
        QCOMPARE(text(body, "idtrx"), idtrx);
        const OrderedJson& doc = body["documentoCommerciale"];
        // The customer code of the sale, ABCD1234, is not repeated in the void.
        QCOMPARE(text(doc, "cfCessionarioCommittente"), QString());
        // The amount stays positive. What makes the document a void is its "resoAnnullo" part,
        // which names the number of the sale.
        QCOMPARE(text(doc, "ammontareComplessivo"), QStringLiteral("9.39000000"));
        QCOMPARE(text(doc["resoAnnullo"], "progressivo"), sim.documents().first().numeroProgressivo);
        // A void has no payment list, unlike the six entries of a sale.
        QVERIFY(!doc.contains("vendita"));
        // The portal marks the original sale, which is still the first document.
        QCOMPARE(sim.documents().first().annulli, QStringLiteral("A"));

        // A second void is refused by the portal (an answer), an unknown
        // document is a 500 and fails with "Scontrino non trovato".
        const OrderedJson again = PortalSimHarness::wait(ReceiptService::annullaDC(m_portal->client(), document));
        QCOMPARE(again.value("esito", true), false);
        // Works on a copy, changing nothing but the id, so the failure can only come from the
        // unknown document.
        OrderedJson unknown = document;
        unknown["idtrx"] = "999";
        QCOMPARE(PortalSimHarness::failureOf(ReceiptService::annullaDC(m_portal->client(), unknown)),
            QStringLiteral("Exception: Exception: Exception: Scontrino non trovato"));
    }

    void queriesSendTheirParameters()
    {
        auto& sim = m_portal->sim();
        PortalSimHarness::wait(
            ApiService::sendDC(m_portal->client(), workedCart(), workedCodes(), QStringLiteral("PE"), QString()));
        const QString number = sim.documents().first().numeroProgressivo;
        // The caller passes ISO dates; the service turns them into the form the portal expects.
        const QString today = QDate::currentDate().toString(Qt::ISODate);

        const OrderedJson range
            = PortalSimHarness::wait(ReceiptService::searchReceipts(m_portal->client(), today, today));
        QCOMPARE(range.value("totalCount", 0), 1);
        // Search results give the amount as a number, while a document body has it as text with
        // eight decimals.
        QCOMPARE(range["elencoRisultati"][0].value("ammontareComplessivo", 0.0), 9.39);

        sim.clearRequests();
        // The outcome is not checked: this call is made for the query it sends, with fixed dates
        // that can be written out below.
        PortalSimHarness::failureOf(ReceiptService::searchReceipts(
            m_portal->client(), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")));
        // 2025-03-01 becomes 03/01/2025, month first, and then 03%2F01%2F2025. The text after "v="
        // varies and is left open.
        QVERIFY(sim.requestsTo(documentsPath)
                    .last()
                    .query.startsWith(
                        "dataDal=03%2F01%2F2025&dataInvioAl=03%2F31%2F2025&page=1&pages=1&perPage=10000&start=1&v="));

        const OrderedJson byNumber = PortalSimHarness::wait(ApiService::searchByNumber(m_portal->client(), number));
        QCOMPARE(byNumber.value("totalCount", 0), 1);
        PortalSimHarness::wait(ApiService::searchByNumber(m_portal->client(), QStringLiteral("DCW 1")));
        // A search by number has its own paging, with pages=0 and perPage=10, and the blank in
        // "DCW 1" is sent as "+".
        QVERIFY(sim.requestsTo(documentsPath)
                    .last()
                    .query.startsWith("numeroProgressivo=DCW+1&page=1&pages=0&perPage=10&start=1&v="));

        PortalSimHarness::wait(ReceiptService::getScontrino(m_portal->client(), QStringLiteral("151000001")));
        // The id is part of the path, so the query holds nothing but v.
        QCOMPARE(sim.requests().last().path, documentsPath + "151000001");
        QVERIFY(QRegularExpression(QStringLiteral("^v=\\d{13}$"))
                    .match(QString::fromLatin1(sim.requests().last().query))
                    .hasMatch());
        // An unknown document is an empty object.
        QVERIFY(PortalSimHarness::wait(ReceiptService::getScontrino(m_portal->client(), QStringLiteral("1"))).empty());
    }

    void refusals406_data()
    {
        // The number picks the call in the switch of the test below; the two lists have to be
        // changed together.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        // A date range and the search page share one message, while a number and a document each
        // have their own.
        QTest::newRow("date range") << 0 << ReceiptMessages::rangeTooLong;
        QTest::newRow("search page") << 1 << ReceiptMessages::rangeTooLong;
        QTest::newRow("number") << 2 << ReceiptMessages::numberRefused;
        QTest::newRow("document") << 3 << ReceiptMessages::documentRefused;
    }

    void refusals406()
    {
        QFETCH(int, operation);
        QFETCH(QString, message);
        // The same status is set for all four calls, so the message must come from which operation
        // was asked and not from the answer.
        m_portal->sim().faults().serviceStatus = 406;
        QString failure;
        switch (operation) {
        case 0:
            failure = PortalSimHarness::failureOf(ReceiptService::searchReceipts(
                m_portal->client(), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-05")));
            break;
        case 1:
            failure = PortalSimHarness::failureOf(ReceiptService::getPage(m_portal->client()));
            break;
        case 2:
            failure = PortalSimHarness::failureOf(ApiService::searchByNumber(m_portal->client(), QStringLiteral("1")));
            break;
        // Stands for operation 3, reading one document.
        default:
            failure
                = PortalSimHarness::failureOf(ReceiptService::getScontrino(m_portal->client(), QStringLiteral("1")));
            break;
        }
        QCOMPARE(failure, QStringLiteral("Exception: Exception: Exception: ") + message);
    }

    void theRealRangeLimitAndBadDates()
    {
        // From 1 March to 10 April is 40 days. No fault is set here, unlike in the test above, yet
        // the message must be the same.
        QCOMPARE(PortalSimHarness::failureOf(ReceiptService::searchReceipts(
                     m_portal->client(), QStringLiteral("2025-03-01"), QStringLiteral("2025-04-10"))),
            QStringLiteral("Exception: Exception: Exception: ") + ReceiptMessages::rangeTooLong);
        auto& sim = m_portal->sim();
        // Forgets the search above, so that the loop below judges only the call with the bad date.
        sim.clearRequests();
        // Month 13 cannot be read as a date, and the message must quote the text as it was given.
        const QString failure = PortalSimHarness::failureOf(ReceiptService::searchReceipts(
            m_portal->client(), QStringLiteral("2025-13-01"), QStringLiteral("2025-03-10")));
        QVERIFY2(failure.endsWith(QStringLiteral("Invalid date format: 2025-13-01")), qPrintable(failure));
        // Searches always carry a query, so a request with one would mean that the bad date had
        // gone out.
        for (const auto& r : sim.requestsTo(documentsPath))
            QVERIFY(r.query.isEmpty());
    }

    void aNonJsonAnswerFailsWithTheReaderError()
    {
        m_portal->sim().faults().serviceStatus = 500;
        const QString failure
            = PortalSimHarness::failureOf(ApiService::searchByNumber(m_portal->client(), QStringLiteral("1")));
        // A status of 500 gets no message of its own here: its body is read as JSON and the
        // parser's error comes through, with a single prefix and not the three of a 406.
        QVERIFY2(failure.startsWith(QStringLiteral("Exception: [json.exception.parse_error")), qPrintable(failure));
    }

private:
    // Declared before the harness, so that it is destroyed after it even when cleanup() has not
    // run.
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<PortalSimHarness> m_portal;
};

QTEST_GUILESS_MAIN(TestDocuments)
#include "test_documents.moc"
