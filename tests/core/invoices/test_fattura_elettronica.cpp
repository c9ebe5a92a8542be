// The electronic invoice built from a cart, exactly as it is put to the
// portal, and the numbering of invoices.
#include "common/app_error.h"
#include "invoices/fattura_elettronica.h"
#include "portal/json_payload.h"
#include "support/client_samples.h"

#include <QTest>

using Json = nlohmann::ordered_json;
Q_DECLARE_METATYPE(InvoiceCart)

namespace
{
CedentePrestatore companySeller()
{
    CedentePrestatore s;
    s.identificativiFiscali = {QStringLiteral("IT"), QStringLiteral("01234567897"), QStringLiteral("01234567897")};
    s.altriDatiIdentificativi.denominazione = QStringLiteral("Bar Sport S.n.c.");
    s.altriDatiIdentificativi.indirizzo = QStringLiteral("Piazza Duomo");
    s.altriDatiIdentificativi.numeroCivico = QStringLiteral("3");
    s.altriDatiIdentificativi.cap = QStringLiteral("20121");
    s.altriDatiIdentificativi.comune = QStringLiteral("Milano");
    s.altriDatiIdentificativi.provincia = QStringLiteral("MI");
    return s;
}

const char* const kHeader
    = R"({"DatiTrasmissione":{"IdTrasmittente":{"IdPaese":"IT","IdCodice":"01234567897"},)"
      R"("FormatoTrasmissione":"FPR12",)"
      R"("CodiceDestinatario":"M5UXCR1","PECDestinatario":"bar@pec.it"},)"
      R"("CedentePrestatore":{"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"01234567897"},)"
      R"("CodiceFiscale":"01234567897","Anagrafica":{"Denominazione":"Bar Sport S.n.c."},"RegimeFiscale":"RF01"},)"
      R"("Sede":{"Indirizzo":"Piazza Duomo","NumeroCivico":"3","CAP":"20121","Comune":"Milano","Provincia":"MI",)"
      R"("Nazione":"IT"}},)"
      R"("CessionarioCommittente":{"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"01234567890"},)"
      R"("CodiceFiscale":"RSSMRA80A01L219X","Anagrafica":{"Denominazione":"Caffè Srl"}},)"
      R"("Sede":{"Indirizzo":"Via Roma 1","CAP":"10121","Comune":"Torino","Provincia":"TO","Nazione":"IT"}}})";

Json line(int n, const char* name, const char* price, const char* rate, const char* nature = nullptr)
{
    Json l{{"NumeroLinea", n}, {"Descrizione", name}, {"Quantita", "1.00"}, {"PrezzoUnitario", price},
        {"PrezzoTotale", price}, {"AliquotaIVA", rate}};
    if (nature)
        l["Natura"] = nature;
    return l;
}

Json fattura(const Json& lines, const char* summaries, const char* total)
{
    Json body = Json::parse(std::string(R"({"DatiGenerali":{"DatiGeneraliDocumento":{"TipoDocumento":"TD01",)"
                                        R"("Divisa":"EUR","Data":"2026-03-14","Numero":"5","ImportoTotaleDocumento":")")
        + total + R"("}}})");
    body["DatiBeniServizi"] = Json{{"DettaglioLinee", lines}, {"DatiRiepilogo", Json::parse(summaries)}};
    Json doc = Json::object();
    doc["FatturaElettronicaHeader"] = Json::parse(kHeader);
    doc["FatturaElettronicaBody"] = Json::array({body});
    return doc;
}
} // namespace

class TestFatturaElettronica : public QObject
{
    Q_OBJECT

private slots:
    void documents_data();
    void documents();
    void buyerAndSellerVariants();
    void blankRegistryFieldsAreAbsent();
    void refusesNatureWithoutFatturaPaCode();
    void latin1Fields_data();
    void latin1Fields();
    void numbering_data();
    void numbering();
};

void TestFatturaElettronica::documents_data()
{
    QTest::addColumn<InvoiceCart>("cart");
    QTest::addColumn<VatCodes>("codes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("caffe and panino") << InvoiceCart{{"Caffè", {1.10, 1.10}}, {"Panino", {6.10}}}
                                      << VatCodes{{"Caffè", "10%"}, {"Panino", "22%"}}
                                      << QByteArray::fromStdString(fattura(
                                             Json::array(
                                                 {line(1, "Caffè", "1.00", "10.00"), line(2, "Caffè", "1.00", "10.00"),
                                                     line(3, "Panino", "5.00", "22.00")}),
                                             R"([{"AliquotaIVA":"10.00","ImponibileImporto":"2.00","Imposta":"0.20"},)"
                                             R"({"AliquotaIVA":"22.00","ImponibileImporto":"5.00","Imposta":"1.10"}])",
                                             "8.30")
                                                                       .dump());

    Json hundred = Json::array();
    for (int i = 1; i <= 100; ++i)
        hundred.push_back(line(i, "Chewing gum", "0.08", "22.00"));
    QTest::newRow("100 units at 0.10")
        << InvoiceCart{{"Chewing gum", QList<double>(100, 0.10)}} << VatCodes{{"Chewing gum", "22%"}}
        << QByteArray::fromStdString(
               fattura(hundred, R"([{"AliquotaIVA":"22.00","ImponibileImporto":"8.20","Imposta":"1.80"}])", "10.00")
                   .dump());

    QTest::newRow("7.65 percent") << InvoiceCart{{"Libro", {10.00}}} << VatCodes{{"Libro", "7.65%"}}
                                  << QByteArray::fromStdString(fattura(Json::array({line(1, "Libro", "9.29", "7.65")}),
                                         R"([{"AliquotaIVA":"7.65","ImponibileImporto":"9.29","Imposta":"0.71"}])",
                                         "10.00")
                                                                   .dump());

    // Two natures at rate 0 are two summaries, each with its nature.
    QTest::newRow("nature codes")
        << InvoiceCart{{"Giornale", {1.50}}, {"Panino", {6.10}}, {"Visita", {30.0}}}
        << VatCodes{{"Giornale", "N2 Non soggette"}, {"Panino", "22%"}, {"Visita", "N4 Esenti"}}
        << QByteArray::fromStdString(
               fattura(Json::array({line(1, "Giornale", "1.50", "0.00", "N2.2"), line(2, "Panino", "5.00", "22.00"),
                           line(3, "Visita", "30.00", "0.00", "N4")}),
                   R"([{"AliquotaIVA":"0.00","Natura":"N2.2","ImponibileImporto":"1.50","Imposta":"0.00"},)"
                   R"({"AliquotaIVA":"22.00","ImponibileImporto":"5.00","Imposta":"1.10"},)"
                   R"({"AliquotaIVA":"0.00","Natura":"N4","ImponibileImporto":"30.00","Imposta":"0.00"}])",
                   "37.60")
                   .dump());

    QTest::newRow("quotes, backslash, line break, no code")
        << InvoiceCart{{"Vino \"Rosso\"\\Bianco\nDOC", {12.20}}, {"Libero", {2.44}}}
        << VatCodes{{"Vino \"Rosso\"\\Bianco\nDOC", "22%"}}
        << QByteArray::fromStdString(fattura(Json::array({line(1, "Vino \"Rosso\"\\Bianco\nDOC", "10.00", "22.00"),
                                                 line(2, "Libero", "2.00", "22.00")}),
               R"([{"AliquotaIVA":"22.00","ImponibileImporto":"12.00","Imposta":"2.64"}])", "14.64")
                                         .dump());

    QTest::newRow("typographic text")
        << InvoiceCart{{"Caffe’ “speciale” – 5€…", {1.10}}} << VatCodes{{"Caffe’ “speciale” – 5€…", "10%"}}
        << QByteArray::fromStdString(fattura(Json::array({line(1, "Caffe' \"speciale\" - 5EUR...", "1.00", "10.00")}),
               R"([{"AliquotaIVA":"10.00","ImponibileImporto":"1.00","Imposta":"0.10"}])", "1.10")
                                         .dump());
}

void TestFatturaElettronica::documents()
{
    QFETCH(InvoiceCart, cart);
    QFETCH(VatCodes, codes);
    QFETCH(QByteArray, expected);
    const Json doc = buildFatturaElettronica(
        companySeller(), sampleFullClient(), cart, codes, QStringLiteral("5"), QDate(2026, 3, 14));
    QCOMPARE(compactJson(doc), expected);
}

void TestFatturaElettronica::buyerAndSellerVariants()
{
    CedentePrestatore person = companySeller();
    person.altriDatiIdentificativi.denominazione.clear();
    person.altriDatiIdentificativi.nome = QStringLiteral("Mario");
    person.altriDatiIdentificativi.cognome = QStringLiteral("Rossi");
    Client client = sampleMinimalClient();
    client.partitaIva = QString();
    const Json doc = buildFatturaElettronica(
        person, client, InvoiceCart{{"Pane", {1.10}}}, {{"Pane", "10%"}}, QStringLiteral("1"), QDate(2026, 1, 2));
    const Json& header = doc["FatturaElettronicaHeader"];
    QCOMPARE(header["CedentePrestatore"]["DatiAnagrafici"]["Anagrafica"].dump(),
        std::string(R"({"Nome":"Mario","Cognome":"Rossi"})"));
    QCOMPARE((header["DatiTrasmissione"]["CodiceDestinatario"]).dump(), Json("0000000").dump());
    QCOMPARE((header["DatiTrasmissione"]["PECDestinatario"]).dump(), Json(nullptr).dump());
    // Without fiscal identity: no IdFiscaleIVA nor CodiceFiscale, the name as
    // denomination; an unknown address is Italian, without the optional keys.
    QCOMPARE(header["CessionarioCommittente"].dump(),
        std::string(R"({"DatiAnagrafici":{"Anagrafica":{"Denominazione":"Mario"}},)"
                    R"("Sede":{"Indirizzo":"","CAP":"","Comune":"","Nazione":"IT"}})"));
}

void TestFatturaElettronica::blankRegistryFieldsAreAbsent()
{
    // The registry form writes every field, blank ones as empty text.
    Client client = sampleMinimalClient();
    client.codiceDestinatario = QStringLiteral(" ");
    client.pecDestinatario = QString();
    client.partitaIva = QString();
    client.datiAnagrafici
        = DatiAnagrafici{{QStringLiteral("IT"), QString()}, QString(), Anagrafica{QStringLiteral("  ")}};
    client.sede
        = Sede{QStringLiteral("Via Po 2"), QStringLiteral("10123"), QStringLiteral("Torino"), QString(), QString()};
    const Json doc = buildFatturaElettronica(companySeller(), client, InvoiceCart{{"Pane", {1.10}}}, {{"Pane", "10%"}},
        QStringLiteral("1"), QDate(2026, 1, 2));
    const Json& header = doc["FatturaElettronicaHeader"];
    QCOMPARE((header["DatiTrasmissione"]["CodiceDestinatario"]).dump(), Json("0000000").dump());
    QCOMPARE((header["DatiTrasmissione"]["PECDestinatario"]).dump(), Json(nullptr).dump());
    QCOMPARE(header["CessionarioCommittente"].dump(),
        std::string(R"({"DatiAnagrafici":{"Anagrafica":{"Denominazione":"Mario"}},)"
                    R"("Sede":{"Indirizzo":"Via Po 2","CAP":"10123","Comune":"Torino","Nazione":"IT"}})"));
}

void TestFatturaElettronica::refusesNatureWithoutFatturaPaCode()
{
    try {
        buildFatturaElettronica(companySeller(), sampleFullClient(), InvoiceCart{{"Bollo", {2.0}}},
            {{"Bollo", "N6 Altro non IVA"}}, QStringLiteral("1"), QDate(2026, 1, 2));
        QFAIL("an N6 item was invoiced");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("\"Bollo\"")) && e.message().contains(QStringLiteral("N6")),
            qPrintable(e.message()));
    }
}

void TestFatturaElettronica::latin1Fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");
    QTest::newRow("latin-1 kept") << QStringLiteral("Città è già") << 80 << QStringLiteral("Città è già");
    QTest::newRow("dashes and quotes") << QStringLiteral("‘a’ — “b”") << 80 << QStringLiteral("'a' - \"b\"");
    QTest::newRow("outside latin-1") << QStringLiteral("Ω🍕x") << 80 << QStringLiteral("??x");
    QTest::newRow("cut after mapping") << QStringLiteral("ab€cd") << 4 << QStringLiteral("abEU");
}

void TestFatturaElettronica::latin1Fields()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, expected);
    QCOMPARE(latin1Field(text, max), expected);
}

void TestFatturaElettronica::numbering_data()
{
    QTest::addColumn<QByteArray>("portal");
    QTest::addColumn<QStringList>("local"); // "number@date"
    QTest::addColumn<int>("expected");

    QTest::newRow("first invoice") << QByteArray("[]") << QStringList() << 1;
    QTest::newRow("portal highest, other types ignored") << QByteArray(
        R"([{"tipoDocumento":"FA","numeroDocumento":"7/2026"},{"tipoDocumento":"FA","numeroDocumento":"12/2026"},)"
        R"({"tipoDocumento":"FA","numeroDocumento":"9/2026"},{"tipoDocumento":"NC","numeroDocumento":"40/2026"}])")
                                                         << QStringList() << 13;
    QTest::newRow("list lags behind the last put")
        << QByteArray(R"([{"tipoDocumento":"FA","numeroDocumento":"3/2026"}])")
        << QStringList{"3@2026-02-01T09:00:00.000", "4@2026-03-01T09:00:00.000"} << 5;
    QTest::newRow("previous year ignored") << QByteArray(R"([{"tipoDocumento":"FA","numeroDocumento":"88/2025"}])")
                                           << QStringList{"90@2025-12-31T18:00:00.000"} << 1;
}

void TestFatturaElettronica::numbering()
{
    QFETCH(QByteArray, portal);
    QFETCH(QStringList, local);
    QFETCH(int, expected);
    QList<Fattura> stored;
    for (const auto& entry : local) {
        Fattura f;
        f.numeroFattura = f.idFattura = entry.section(QLatin1Char('@'), 0, 0);
        f.dataFattura = entry.section(QLatin1Char('@'), 1);
        stored << f;
    }
    QCOMPARE(nextFatturaNumber(Json::parse(portal.toStdString()), stored, 2026), expected);
}

QTEST_GUILESS_MAIN(TestFatturaElettronica)
#include "test_fattura_elettronica.moc"
