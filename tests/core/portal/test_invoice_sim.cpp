// The simulated portal's invoice issuing: the PUT, the conversion calls and
// the last-number list, reached by the application's own session over TLS,
// with the checks and fault switches tests rely on.
#include "portal/auth_service.h"
#include "portal/session_manager.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"

#include "fatturapa_xml.h"
#include "invoice_area.h"

#include <QDir>
#include <QTest>

namespace
{
const char* const putPath = "/ser/api/fatture/v1/ul/me/fatture/ultima/";
// The same path takes two calls: the POST that starts the conversion and the GET that reads its
// result. They differ in verb and also in the referer the simulator expects.
const char* const conversionPath = "/ser/api/fatture/v1/ul/me/fatture/ultima/conversione/";
const char* const numbersPath = "/ser/api/fatture/v1/ul/me/fatture/numDocumento/ultimeFatture";

// A document shaped as the application builds it, numbered `numero`.
PortalSim::Json invoiceDocument(const QString& numero)
{
    using J = PortalSim::Json;
    // Keys go in following the element order of the schema, and they have to stay in that order.
    // The XML is produced from this document, and the schema refuses elements that are out of
    // sequence, so inserting a key elsewhere makes the "as built" row invalid.
    J doc;
    // PECDestinatario is a deliberate JSON null: it has to survive in the stored document yet
    // produce no element in the XML, which putDocumentsBecomeCheckedFiles verifies.
    doc["FatturaElettronicaHeader"]["DatiTrasmissione"]
        = {{"IdTrasmittente", {{"IdPaese", "IT"}, {"IdCodice", "RSSMRA80A01H501U"}}}, {"FormatoTrasmissione", "FPR12"},
            {"CodiceDestinatario", "0000000"}, {"PECDestinatario", nullptr}};
    doc["FatturaElettronicaHeader"]["CedentePrestatore"] = {
        {"DatiAnagrafici",
            {{"IdFiscaleIVA", {{"IdPaese", "IT"}, {"IdCodice", "01234567897"}}}, {"CodiceFiscale", "RSSMRA80A01H501U"},
                {"Anagrafica", {{"Denominazione", "Bar Centrale di Mario Rossi"}}}, {"RegimeFiscale", "RF01"}}},
        {"Sede",
            {{"Indirizzo", "Via Roma"}, {"NumeroCivico", "1"}, {"CAP", "00100"}, {"Comune", "Roma"},
                {"Provincia", "RM"}, {"Nazione", "IT"}}}};
    doc["FatturaElettronicaHeader"]["CessionarioCommittente"]
        = {{"DatiAnagrafici",
               {{"IdFiscaleIVA", {{"IdPaese", "IT"}, {"IdCodice", "09876543210"}}},
                   {"Anagrafica", {{"Denominazione", "Rossi Forniture S.r.l."}}}}},
            {"Sede",
                {{"Indirizzo", "Via Milano 5"}, {"CAP", "20100"}, {"Comune", "Milano"}, {"Provincia", "MI"},
                    {"Nazione", "IT"}}}};
    // The four lines cover three rates: two at 10%, one at 22% and one at zero. The zero-rate line
    // also carries Natura, placed right after AliquotaIVA. Several test rows address that fourth
    // line by its zero-based index 3, so adding or reordering lines here shifts what they change.
    J lines = J::array();
    lines.push_back({{"NumeroLinea", 1}, {"Descrizione", "Caffè"}, {"Quantita", "1.00"}, {"PrezzoUnitario", "1.00"},
        {"PrezzoTotale", "1.00"}, {"AliquotaIVA", "10.00"}});
    lines.push_back({{"NumeroLinea", 2}, {"Descrizione", "Caffè"}, {"Quantita", "1.00"}, {"PrezzoUnitario", "1.00"},
        {"PrezzoTotale", "1.00"}, {"AliquotaIVA", "10.00"}});
    lines.push_back({{"NumeroLinea", 3}, {"Descrizione", "Panino"}, {"Quantita", "1.00"}, {"PrezzoUnitario", "5.00"},
        {"PrezzoTotale", "5.00"}, {"AliquotaIVA", "22.00"}});
    lines.push_back({{"NumeroLinea", 4}, {"Descrizione", "Giornale"}, {"Quantita", "1.00"}, {"PrezzoUnitario", "1.50"},
        {"PrezzoTotale", "1.50"}, {"AliquotaIVA", "0.00"}, {"Natura", "N2.2"}});
    // One summary per rate, with amounts that follow from the lines: 1.00 + 1.00 = 2.00 at 10%
    // gives 0.20, 5.00 at 22% gives 1.10, and 1.50 at zero gives 0.00. The zero-rate entry must
    // stay at index 2, where the "unknown nature code" row looks for it.
    J summaries = J::array();
    summaries.push_back({{"AliquotaIVA", "10.00"}, {"ImponibileImporto", "2.00"}, {"Imposta", "0.20"}});
    summaries.push_back({{"AliquotaIVA", "22.00"}, {"ImponibileImporto", "5.00"}, {"Imposta", "1.10"}});
    summaries.push_back(
        {{"AliquotaIVA", "0.00"}, {"Natura", "N2.2"}, {"ImponibileImporto", "1.50"}, {"Imposta", "0.00"}});
    J body = J::object();
    // The total is the taxable amounts plus the tax: 2.00 + 5.00 + 1.50 = 8.50, and 0.20 + 1.10 =
    // 1.30, together 9.80. The date is today's, which is why the number list is expected to show
    // the current year after the number.
    body["DatiGenerali"]["DatiGeneraliDocumento"] = {{"TipoDocumento", "TD01"}, {"Divisa", "EUR"},
        {"Data", QDate::currentDate().toString(Qt::ISODate).toStdString()}, {"Numero", numero.toStdString()},
        {"ImportoTotaleDocumento", "9.80"}};
    body["DatiBeniServizi"] = {{"DettaglioLinee", lines}, {"DatiRiepilogo", summaries}};
    // The body is wrapped in an array of one element, so JSON pointers into it have to pass
    // through index 0.
    doc["FatturaElettronicaBody"] = J::array({body});
    return doc;
}

// Builds the query that the PUT and both conversion calls expect: the single field v with a
// timestamp, made anew at each use.
FormFields stamp()
{
    return {{QStringLiteral("v"), SessionManager::timestamp()}};
}
} // namespace

// Tests the simulator through the application's own client session. Every test function, and every
// data row, starts with a new data root, a new simulator and a completed login, so issued
// documents and fault switches never carry over from one to the next. Requests go out through
// call(), and what the simulator kept is then read directly from sim().invoices().
class TestInvoiceSim : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        // The harness is built on the secure store of the data root, so the root has to exist
        // first. cleanup() releases the two in the opposite order.
        m_portal = std::make_unique<PortalSimHarness>(m_root->secure());
        m_portal->storeValidCredentials();
        // The invoice calls answer 401 without a login, so it is done here once for all tests. The
        // one test that needs to be logged out replaces the session itself.
        PortalSimHarness::wait(AuthService::authenticate(m_portal->client()));
    }
    void cleanup()
    {
        m_portal.reset();
        m_root.reset();
    }

    // Follows one invoice through the whole sequence: PUT, conversion, conversion result and
    // last-number list. The order matters, because the conversion works on the document put before
    // it and the list shows that document's number.
    void putConvertAndNumberList()
    {
        auto& sim = m_portal->sim();
        // Two numbers that exist before the test puts anything. They have to reappear unchanged
        // and in this order after the newly issued one.
        sim.invoices().setSeededNumbers(
            PortalSim::Json::array({{{"tipoDocumento", "FA"}, {"numeroDocumento", "7/2025"}},
                {{"tipoDocumento", "NC"}, {"numeroDocumento", "30/2026"}}}));
        const PortalSim::Json doc = invoiceDocument(QStringLiteral("12"));
        const PortalAnswer put
            = call("PUT", putPath, stamp(), SessionManager::documentsReferer, QByteArray::fromStdString(doc.dump()));
        QCOMPARE(put.status, 200);
        QCOMPARE(sim.invoices().issued().size(), 1);
        // Exactly what was put, key order included.
        QCOMPARE(sim.invoices().issued().first().document.dump(), doc.dump());
        QCOMPARE(sim.invoices().issued().first().numero, QStringLiteral("12"));

        // The conversion is requested with the bare text FPR12 as body, the same format the
        // document declares in FormatoTrasmissione. It is sent with the documents referer, while
        // the GET for its result needs the invoices referer.
        const PortalAnswer converted
            = call("POST", conversionPath, stamp(), SessionManager::documentsReferer, QByteArrayLiteral("FPR12"));
        QCOMPARE(converted.status, 200);
        QVERIFY(sim.invoices().issued().first().converted);
        const PortalAnswer result = call("GET", conversionPath, stamp(), SessionManager::invoicesReferer);
        QCOMPARE(result.status, 200);
        // The empty default makes an answer without idFattura fail the comparison instead of
        // throwing.
        QCOMPARE(PortalSim::Json::parse(result.body.toStdString()).value("idFattura", std::string()),
            sim.invoices().issued().first().idFattura.toStdString());

        // The list adds the year to the number that was put: "12" issued in 2026 is listed as
        // "12/2026". A TD01 document appears there as type FA, ahead of the seeded entries.
        const QString year = QString::number(QDate::currentDate().year());
        const PortalSim::Json expected
            = PortalSim::Json::array({{{"tipoDocumento", "FA"}, {"numeroDocumento", ("12/" + year).toStdString()}},
                {{"tipoDocumento", "FA"}, {"numeroDocumento", "7/2025"}},
                {{"tipoDocumento", "NC"}, {"numeroDocumento", "30/2026"}}});
        QCOMPARE(numberList().dump(), expected.dump());

        // A lagging list leaves the last put out.
        sim.faults().numberListLag = 1;
        // Skipping the first expected entry leaves the two seeded ones, so a lag of 1 hides the
        // invoice just put and nothing else.
        QCOMPARE(numberList().dump(), PortalSim::Json(expected.begin() + 1, expected.end()).dump());
    }

    // Each call is refused unless its referer page, query order and values
    // are those the portal's own pages send.
    void callsCheckRefererAndQuery_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FormFields>("query");
        QTest::addColumn<QString>("referer");
        QTest::addColumn<int>("status");
        const QString docs = QString::fromLatin1(SessionManager::documentsReferer);
        const QString cons = QString::fromLatin1(SessionManager::invoicesReferer);
        // One timestamp serves all the rows. It is taken when the table is built, so it is
        // slightly old by the time a row runs, and the simulator still has to accept it.
        const QString ts = SessionManager::timestamp();
        const QString v = QStringLiteral("v");
        const QString type = QStringLiteral("tipoDocumento");
        const QString b2b = QStringLiteral("B2B");
        // The one row that succeeds. The others each depart from an accepted call in a single
        // point, so the status shows which check answered: 403 for a wrong referer, 400 for a
        // wrong query.
        QTest::newRow("numbers in order")
            << QByteArray("GET") << numbersPath << FormFields{{v, ts}, {type, b2b}} << docs << 200;
        QTest::newRow("numbers swapped") << QByteArray("GET") << numbersPath << FormFields{{type, b2b}, {v, ts}} << docs
                                         << 400;
        // FA is a type found in the entries of the list, but as a query value it is refused in
        // favour of B2B.
        QTest::newRow("numbers other type")
            << QByteArray("GET") << numbersPath << FormFields{{v, ts}, {type, QStringLiteral("FA")}} << docs << 400;
        QTest::newRow("numbers without v")
            << QByteArray("GET") << numbersPath << FormFields{{type, b2b}} << docs << 400;
        QTest::newRow("numbers wrong referer")
            << QByteArray("GET") << numbersPath << FormFields{{v, ts}, {type, b2b}} << cons << 403;
        QTest::newRow("put wrong referer") << QByteArray("PUT") << putPath << FormFields{{v, ts}} << cons << 403;
        // The field that the number list requires is refused on a PUT, whose query may hold v
        // alone.
        QTest::newRow("put extra query") << QByteArray("PUT") << putPath << FormFields{{v, ts}, {type, b2b}} << docs
                                         << 400;
        QTest::newRow("put v not a timestamp")
            << QByteArray("PUT") << putPath << FormFields{{v, QStringLiteral("now")}} << docs << 400;
        // On this path the documents referer is right for the POST and wrong for the GET.
        QTest::newRow("conversion result wrong referer")
            << QByteArray("GET") << conversionPath << FormFields{{v, ts}} << docs << 403;
    }

    void callsCheckRefererAndQuery()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(FormFields, query);
        QFETCH(QString, referer);
        QFETCH(int, status);
        const QByteArray refererPath = referer.toLatin1();
        // A PUT carries a well-formed document, so a refusal can come only from the referer or the
        // query. The GET rows send no body.
        const QByteArray body
            = verb == "PUT" ? QByteArray::fromStdString(invoiceDocument(QStringLiteral("1")).dump()) : QByteArray();
        QCOMPARE(call(verb, path.toLatin1().constData(), query, refererPath.constData(), body).status, status);
        // A refused PUT must leave no trace in the issued list, not merely answer with an error.
        if (verb == "PUT" && status != 200)
            QVERIFY(m_portal->sim().invoices().issued().isEmpty());
    }

    // Each row sets at most one switch and gives the status expected from the PUT, the conversion
    // and its result, then the number of documents kept. A refused PUT leaves nothing to convert,
    // so both later calls answer 404. A failed conversion keeps the document but has no result to
    // read: 200, 500, 404 and one kept.
    void faultSwitches_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<int>("convertStatus");
        QTest::addColumn<int>("resultStatus");
        QTest::addColumn<int>("kept");
        QTest::newRow("none") << "" << 0 << 200 << 200 << 200 << 1;
        QTest::newRow("PUT 400") << "putStatus" << 400 << 400 << 404 << 404 << 0;
        QTest::newRow("PUT 503") << "putStatus" << 503 << 503 << 404 << 404 << 0;
        QTest::newRow("conversion fails") << "failConversion" << 1 << 200 << 500 << 404 << 1;
        QTest::newRow("conversion result fails") << "failConversionResult" << 1 << 200 << 200 << 500 << 1;
        QTest::newRow("401 everywhere") << "invoiceStatus" << 401 << 401 << 401 << 401 << 0;
    }

    void faultSwitches()
    {
        QFETCH(QString, fault);
        QFETCH(int, value);
        QFETCH(int, putStatus);
        QFETCH(int, convertStatus);
        QFETCH(int, resultStatus);
        QFETCH(int, kept);
        auto& sim = m_portal->sim();
        if (!fault.isEmpty()) {
            // Switches whose name begins with "fail" are set with a JSON boolean, the others with
            // a number: failConversion with 1 becomes true, putStatus with 503 stays 503. A new
            // switch has to follow this naming or get its own case here.
            const PortalSim::Json setting
                = fault.startsWith(QLatin1String("fail")) ? PortalSim::Json(value != 0) : PortalSim::Json(value);
            // set() reports a problem as text, so an empty string is required before the calls are
            // worth making.
            QCOMPARE(sim.faults().set(fault.toStdString(), setting), QString());
        }
        const QByteArray doc = QByteArray::fromStdString(invoiceDocument(QStringLiteral("3")).dump());
        // The three calls run in the portal's order even after one has failed, since the expected
        // statuses of the later ones describe what the earlier ones left behind.
        QCOMPARE(call("PUT", putPath, stamp(), SessionManager::documentsReferer, doc).status, putStatus);
        QCOMPARE(
            call("POST", conversionPath, stamp(), SessionManager::documentsReferer, "FPR12").status, convertStatus);
        QCOMPARE(call("GET", conversionPath, stamp(), SessionManager::invoicesReferer).status, resultStatus);
        QCOMPARE(sim.invoices().issued().size(), kept);
    }

    void officialSamplesValidate()
    {
        const QDir samples(QStringLiteral(LIRENZA_TEST_DATA_DIR "/fatturapa"));
        const QStringList files = samples.entryList({QStringLiteral("*.xml")});
        // The fixed count guards the loop below. A missing directory gives an empty list, and the
        // test would otherwise pass without validating anything.
        QCOMPARE(files.size(), 3);
        for (const QString& name : files) {
            QFile file(samples.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto result = PortalSim::validateFatturaPa(file.readAll(), schemaFile());
            QVERIFY2(result.valid, qPrintable(name + QLatin1Char(' ') + result.errors.join(QLatin1Char('\n'))));
        }
    }

    // Each PUT becomes a FatturaPA file checked against the official schema;
    // a document the schema refuses is still accepted, and reported invalid.
    void putDocumentsBecomeCheckedFiles_data()
    {
        // A row names one place in the document and the JSON text to put there. The value is
        // parsed as JSON, so a string has to bring its own quotation marks.
        QTest::addColumn<QString>("pointer"); // empty: the document as built
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("valid");
        // Array indexes in a JSON pointer start at zero, so index 3 is the line whose NumeroLinea
        // is 4.
        const QString line4 = QStringLiteral("/FatturaElettronicaBody/0/DatiBeniServizi/DettaglioLinee/3");
        QTest::newRow("as built") << QString() << QByteArray() << true;
        QTest::newRow("Latin-1 accents") << line4 + QStringLiteral("/Descrizione")
                                         << QByteArray("\"Caffè dell'Università\"") << true;
        QTest::newRow("unknown document type")
            << QStringLiteral("/FatturaElettronicaBody/0/DatiGenerali/DatiGeneraliDocumento/TipoDocumento")
            << QByteArray(R"("TD99")") << false;
        // The same fields and values as the line built above, with Natura moved ahead of
        // AliquotaIVA. The row fails validation only if the key order survives all the way from
        // the PUT into the XML.
        QTest::newRow("nature before the rate")
            << line4
            << QByteArray("{\"NumeroLinea\":4,\"Descrizione\":\"Giornale\",\"Quantita\":\"1.00\","
                          "\"PrezzoUnitario\":\"1.50\",\"PrezzoTotale\":\"1.50\",\"Natura\":\"N2.2\","
                          "\"AliquotaIVA\":\"0.00\"}")
            << false;
        QTest::newRow("unknown nature code")
            << QStringLiteral("/FatturaElettronicaBody/0/DatiBeniServizi/DatiRiepilogo/2/Natura")
            << QByteArray(R"("N8")") << false;
        // Replaces the whole Anagrafica object, so Denominazione disappears and two empty names
        // remain.
        QTest::newRow("empty seller name and surname")
            << QStringLiteral("/FatturaElettronicaHeader/CedentePrestatore/DatiAnagrafici/Anagrafica")
            << QByteArray(R"({"Nome":"","Cognome":""})") << false;
        // The counterpart of the accents row: è and à exist in Latin-1, the euro sign does not,
        // and the schema limits this text to Latin characters.
        QTest::newRow("euro sign") << line4 + QStringLiteral("/Descrizione") << QByteArray(R"("Giornale 1 €")")
                                   << false;
        QTest::newRow("decimal comma") << line4 + QStringLiteral("/PrezzoUnitario") << QByteArray(R"("1,50")") << false;
    }

    void putDocumentsBecomeCheckedFiles()
    {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        PortalSim::Json doc = invoiceDocument(QStringLiteral("12"));
        // The "as built" row has to skip this: an empty pointer means the whole document, and
        // parsing its empty value would throw.
        if (!pointer.isEmpty())
            doc[PortalSim::Json::json_pointer(pointer.toStdString())] = PortalSim::Json::parse(value.toStdString());
        // 200 is expected in every row, the invalid ones included, because validation affects what
        // is recorded and not the answer.
        QCOMPARE(call("PUT", putPath, stamp(), SessionManager::documentsReferer, QByteArray::fromStdString(doc.dump()))
                     .status,
            200);
        const auto& issued = m_portal->sim().invoices().issued();
        QCOMPARE(issued.size(), 1);
        QVERIFY2(issued.first().valid == valid, qPrintable(issued.first().validationErrors.join(QLatin1Char('\n'))));
        // The flag and the error list have to agree: a valid document has no errors, and an
        // invalid one has at least one.
        QCOMPARE(issued.first().validationErrors.isEmpty(), valid);
        const QByteArray& xml = issued.first().xml;
        QVERIFY(xml.contains(
            "<p:FatturaElettronica xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\" "
            "versione=\"FPR12\">"));
        // JSON null is no element; integers stay integers.
        QVERIFY(!xml.contains("PECDestinatario"));
        QVERIFY(xml.contains("<NumeroLinea>4</NumeroLinea>"));
        // What the admin state shows is the same.
        const PortalSim::Json state = m_portal->sim().invoices().state();
        QCOMPARE(state["put"][0]["valid"].get<bool>(), valid);
        QCOMPARE(QByteArray::fromStdString(state["put"][0]["xml"].get<std::string>()), xml);
        QCOMPARE(state["put"][0]["document"].dump(), doc.dump());
    }

    void withoutLoginEveryCallIs401()
    {
        // Replaces the session that init() logged in, so the calls go out without its login.
        m_portal->client().newSession();
        const QByteArray doc = QByteArray::fromStdString(invoiceDocument(QStringLiteral("4")).dump());
        QCOMPARE(call("PUT", putPath, stamp(), SessionManager::documentsReferer, doc).status, 401);
        QVERIFY(m_portal->sim().invoices().issued().isEmpty());
    }

private:
    static QString schemaFile()
    {
        return QStringLiteral(LIRENZA_TEST_DATA_DIR "/fatturapa-schema/Schema_VFPR12_v1.2.3.xsd");
    }

    // Sends one request through the client's session and blocks until the answer is there. The
    // query fields go out in the order given, which the "numbers swapped" row relies on. An error
    // status comes back in the answer, so callers compare status themselves.
    PortalAnswer call(const QByteArray& verb, const char* path, const FormFields& query, const char* referer,
        const QByteArray& body = {})
    {
        auto task = m_portal->client().session().serviceCall(
            verb, SessionManager::portalUrl(QString::fromLatin1(path)), query, referer, body);
        return PortalSimHarness::wait(std::move(task));
    }

    PortalSim::Json numberList()
    {
        const PortalAnswer answer = call("GET", numbersPath,
            {{QStringLiteral("v"), SessionManager::timestamp()},
                {QStringLiteral("tipoDocumento"), QStringLiteral("B2B")}},
            SessionManager::documentsReferer);
        // A refused call becomes an object such as {"status":403}. The comparison in the test then
        // fails showing that status, instead of stopping on a body that may not be JSON.
        if (answer.status != 200)
            return {{"status", answer.status}};
        return PortalSim::Json::parse(answer.body.toStdString());
    }

    // Declared before the harness so that it is also destroyed after it, should cleanup() not have
    // run.
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<PortalSimHarness> m_portal;
};

QTEST_GUILESS_MAIN(TestInvoiceSim)
#include "test_invoice_sim.moc"
