// FatturaPA files as nested maps and the invoice preview rows built from
// them: the official samples, lots, odd structures and unsafe input.
#include "common/app_error.h"
#include "invoices/fattura_preview.h"
#include "invoices/xml_map.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;

// Compared as dumped text: QTest cannot print a JSON value.
#define QCOMPARE_JSON(actual, expected)                                                                                \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))
using Rows = QList<AnteprimaRow>;

namespace
{

QByteArray sample(const QString& name)
{
    QFile f(QStringLiteral(LIRENZA_TEST_DATA_DIR "/fatturapa/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return f.readAll();
}

// Every key anywhere in the map.
void collectKeys(const Json& value, QStringList& keys)
{
    if (value.is_object()) {
        for (const auto& [k, v] : value.items()) {
            keys << QString::fromStdString(k);
            collectKeys(v, keys);
        }
    } else if (value.is_array()) {
        for (const auto& v : value)
            collectKeys(v, keys);
    }
}

AnteprimaRow info(const char* label, const QString& value)
{
    return {AnteprimaRow::Info, QString::fromUtf8(label), value};
}
AnteprimaRow section(const char* text)
{
    return {AnteprimaRow::Section, {}, QString::fromUtf8(text)};
}
AnteprimaRow title(const QString& text)
{
    return {AnteprimaRow::Title, {}, text};
}
const AnteprimaRow divider{AnteprimaRow::Divider, {}, {}};

const QString causale = QStringLiteral(
    "LA FATTURA FA RIFERIMENTO AD UNA OPERAZIONE AAAA BBBBBBBBBBBBBBBBBB CCC DDDDDDDDDDDDDDD E "
    "FFFFFFFFFFFFFFFFFFFF GGGGGGGGGG HHHHHHH II LLLLLLLLLLLLLLLLL MMM NNNNN OO PPPPPPPPPPP QQQQ RRRR "
    "SSSSSSSSSSSSSS SEGUE DESCRIZIONE CAUSALE NEL CASO IN CUI NON SIANO STATI SUFFICIENTI 200 CARATTERI "
    "AAAAAAAAAAA BBBBBBBBBBBBBBBBB");

QString rowsText(const Rows& rows)
{
    QStringList lines;
    for (const auto& r : rows)
        lines << QStringLiteral("%1|%2|%3").arg(int(r.kind)).arg(r.label, r.value);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestXmlMap : public QObject
{
    Q_OBJECT
private slots:
    void samplesAsMaps_data();
    void samplesAsMaps();
    void structureRules();
    void findXmlKeyOrder();
    void fileEncodingHonoured();
    void unsafeInputRefused_data();
    void unsafeInputRefused();
    void externalEntityNotExpanded();
    void previewRowsOfSamples_data();
    void previewRowsOfSamples();
    void previewOmitsAbsentAndListedPayments();
    void lotGivesOnePreviewPerBody();
    void receivedInvoiceHeadedBySupplier();
};

void TestXmlMap::samplesAsMaps_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cessionario");
    QTest::addColumn<QString>("formato");
    QTest::newRow("FPA01") << "IT01234567890_FPA01.xml"
                           << "AMMINISTRAZIONE BETA"
                           << "FPA12";
    QTest::newRow("FPR01") << "IT01234567890_FPR01.xml"
                           << "DITTA BETA"
                           << "FPR12";
    QTest::newRow("FPR02") << "IT01234567890_FPR02.xml"
                           << "BETA GAMMA"
                           << "FPR12";
}

void TestXmlMap::samplesAsMaps()
{
    QFETCH(QString, file);
    QFETCH(QString, cessionario);
    QFETCH(QString, formato);
    const Json map = parseXmlToMap(sample(file));

    // The root's children, by local name, without the root itself.
    QStringList top;
    for (const auto& [k, v] : map.items())
        top << QString::fromStdString(k);
    QCOMPARE(top, (QStringList{"FatturaElettronicaHeader", "FatturaElettronicaBody"}));
    QStringList keys;
    collectKeys(map, keys);
    for (const QString& k : keys)
        QVERIFY2(!k.contains(QLatin1Char(':')), qPrintable(k));

    QCOMPARE_JSON(findXmlKey(map, "FormatoTrasmissione"), Json(formato.toStdString()));
    QCOMPARE_JSON(
        findXmlKey(findXmlKey(map, "CessionarioCommittente"), "Denominazione"), Json(cessionario.toStdString()));
    // Two "Causale" elements make a list of both texts, in order.
    const Json c = findXmlKey(map, "Causale");
    QVERIFY(c.is_array());
    QCOMPARE(c.size(), 2u);
    QVERIFY(c[1].get<std::string>().starts_with("SEGUE DESCRIZIONE CAUSALE"));
    QCOMPARE_JSON(findXmlKey(map, "DatiGeneraliDocumento")["Numero"], Json("123"));
    QVERIFY(findXmlKey(map, "NonEsiste").is_null());
}

void TestXmlMap::structureRules()
{
    const Json map = parseXmlToMap(R"(<?xml version="1.0"?>
<x:R xmlns:x="urn:r" xmlns:y="urn:y" a="attr">
  <!-- a comment -->
  <Mixed>  testo <Child> 1 </Child> coda </Mixed>
  <Blank>   </Blank>
  <Empty/>
  <y:Rep>1</y:Rep><Rep><In>2</In></Rep><Rep>3</Rep>
  <Once><L>solo</L></Once>
</x:R>)");
    const Json expected = Json::parse(R"({
        "Mixed": {"Child": "1"},
        "Blank": "",
        "Empty": "",
        "Rep": ["1", {"In": "2"}, "3"],
        "Once": {"L": "solo"}})");
    QCOMPARE(QString::fromStdString(map.dump()), QString::fromStdString(expected.dump()));
}

void TestXmlMap::findXmlKeyOrder()
{
    const Json map = Json::parse(R"({
        "A": {"Deep": {"K": "a-deep"}},
        "L": [{"K": "in-list"}, "text"],
        "K": "top-later"})");
    // Depth first in map order: the first branch's match wins over a later
    // entry at the top.
    QCOMPARE_JSON(findXmlKey(map, "K"), Json("a-deep"));
    QCOMPARE_JSON(findXmlKey(map["L"][0], "K"), Json("in-list"));
    const Json listOnly = Json::parse(R"({"L": ["x", {"Q": {"K": "from-list"}}]})");
    QCOMPARE_JSON(findXmlKey(listOnly, "K"), Json("from-list"));
    QCOMPARE_JSON(findXmlKey(map, "Deep"), Json::parse(R"({"K": "a-deep"})"));
    QVERIFY(findXmlKey(map, "Z").is_null());
    QVERIFY(findXmlKey(Json("text"), "K").is_null());
}

void TestXmlMap::fileEncodingHonoured()
{
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><D>Caff\xE8 citt\xE0</D></R>";
    QCOMPARE_JSON(parseXmlToMap(latin1)["D"], Json("Caffè città"));
    const QByteArray utf8 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><R><D>Caffè</D></R>").toUtf8();
    QCOMPARE_JSON(parseXmlToMap(utf8)["D"], Json("Caffè"));
}

void TestXmlMap::unsafeInputRefused_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    // A CMS envelope around the XML, as a signed file arrives.
    QByteArray der("\x30\x82\x1f\x40\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02", 15);
    der += sample("IT01234567890_FPR01.xml");
    QTest::newRow("p7m DER") << der << "firmato digitalmente (.p7m)";
    QTest::newRow("p7m base64") << QByteArray(
        "MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBglghkgBZQMEAgEFADCABgkqhkiG9w0BBwGggCSA")
                                << "firmato digitalmente (.p7m)";
    QTest::newRow("internal entities") << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE R [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<R><D>&b;</D></R>)") << "DTD non ammessa";
    QTest::newRow("undeclared entity") << QByteArray("<R><D>&nope;</D></R>") << "XML non leggibile";
    QTest::newRow("not XML") << QByteArray("{\"json\": true}") << "XML non leggibile";
    QTest::newRow("truncated") << sample("IT01234567890_FPR02.xml").left(900) << "XML non leggibile";
    // Nested deeply enough to exhaust the stack of a recursive reader.
    QTest::newRow("deep nesting") << "<R>" + QByteArray("<a>").repeated(200000) + "x"
            + QByteArray("</a>").repeated(200000) + "</R>"
                                  << "annidati oltre 64 livelli";
}

void TestXmlMap::unsafeInputRefused()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    try {
        parseXmlToMap(input);
        QFAIL("parsed");
    } catch (const AppError& e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
    }
}

void TestXmlMap::externalEntityNotExpanded()
{
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SEGRETO-DEL-DISCO");
    secret.close();
    const QByteArray xml = QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE R [<!ENTITY xxe SYSTEM "file://%1">]>
<R><D>&xxe;</D></R>)")
                               .arg(secret.fileName())
                               .toUtf8();
    QString failure;
    try {
        const Json map = parseXmlToMap(xml);
        QVERIFY2(!QString::fromStdString(map.dump()).contains("SEGRETO"), "external entity expanded");
    } catch (const AppError& e) {
        failure = e.text();
    }
    QVERIFY2(failure.contains("DTD non ammessa"), qPrintable(failure));
    QVERIFY(!failure.contains("SEGRETO"));
}

void TestXmlMap::previewRowsOfSamples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("expected");
    const Rows head{{AnteprimaRow::Heading, {}, "Bar Sport"}, divider, section("Dati generali documento:")};
    const Rows pagamentoMP01{divider, section("Dati pagamento:"), info("Modalità", "MP01")};
    const Rows footer{divider, {AnteprimaRow::Footer, {}, "Grazie per il tuo acquisto!"}};

    const auto single = [&](const char* data, const char* scadenza) {
        return head
            + Rows{info("Numero", "123"), info("Data", data), info("Causale", causale), divider,
                section("Dettaglio beni e servizi:"), title("DESCRIZIONE DELLA FORNITURA"), info("Quantità", "5.00"),
                info("Prezzo unitario", "€1.00"), info("Totale", "€5.00"), info("Aliquota IVA", "22.00%"), divider,
                divider, section("Riepilogo IVA:"), info("Aliquota IVA", "22.00%"), info("Imponibile", "€5.00"),
                info("Imposta", "€1.10"), info("Esigibilità", "I"), divider}
        + pagamentoMP01 + Rows{info("Data scadenza", scadenza), info("Importo pagamento", "€6.10")} + footer;
    };
    QTest::newRow("FPA01") << "IT01234567890_FPA01.xml" << single("2017-01-18", "2017-02-18");
    QTest::newRow("FPR01") << "IT01234567890_FPR01.xml" << single("2014-12-18", "2015-01-30");

    const Rows two = head
        + Rows{info("Numero", "123"), info("Data", "2014-12-18"), info("Causale", causale), divider,
            section("Dettaglio beni e servizi:"),
            title("LA DESCRIZIONE DELLA FORNITURA PUO' SUPERARE I CENTO CARATTERI CHE RAPPRESENTAVANO IL PRECEDENTE "
                  "LIMITE DIMENSIONALE. TALE LIMITE NELLA NUOVA VERSIONE E' STATO PORTATO A MILLE CARATTERI"),
            info("Quantità", "5.00"), info("Prezzo unitario", "€1.00"), info("Totale", "€5.00"),
            info("Aliquota IVA", "22.00%"), divider, title("FORNITURE VARIE PER UFFICIO"), info("Quantità", "10.00"),
            info("Prezzo unitario", "€2.00"), info("Totale", "€20.00"), info("Aliquota IVA", "22.00%"), divider,
            divider, section("Riepilogo IVA:"), info("Aliquota IVA", "22.00%"), info("Imponibile", "€27.00"),
            info("Imposta", "€5.95"), info("Esigibilità", "D"), divider}
        + pagamentoMP01 + Rows{info("Data scadenza", "2015-01-30"), info("Importo pagamento", "€32.95")} + footer;
    QTest::newRow("FPR02") << "IT01234567890_FPR02.xml" << two;
}

void TestXmlMap::previewRowsOfSamples()
{
    QFETCH(QString, file);
    QFETCH(Rows, expected);
    const Json map = parseXmlToMap(sample(file));
    const auto previews = anteprimeFattura(map, VersoFattura::Emessa, QStringLiteral("Bar Sport"));
    QCOMPARE(previews.size(), 1);
    QCOMPARE(previews[0].heading, QStringLiteral("Bar Sport"));
    QCOMPARE(rowsText(previews[0].rows), rowsText(expected));
}

void TestXmlMap::previewOmitsAbsentAndListedPayments()
{
    const Json body = parseXmlToMap(R"(<B>
  <DatiGenerali><DatiGeneraliDocumento><Numero>7</Numero><Causale></Causale>
    <ImportoTotaleDocumento>12.20</ImportoTotaleDocumento></DatiGeneraliDocumento></DatiGenerali>
  <DatiBeniServizi>
    <DettaglioLinee><Quantita>1</Quantita><AliquotaIVA></AliquotaIVA></DettaglioLinee>
    <DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA></DatiRiepilogo>
  </DatiBeniServizi>
  <DatiPagamento>
    <DettaglioPagamento><ModalitaPagamento>MP05</ModalitaPagamento></DettaglioPagamento>
    <DettaglioPagamento><ModalitaPagamento>MP08</ModalitaPagamento></DettaglioPagamento>
  </DatiPagamento>
</B>)");
    const Rows expected{{AnteprimaRow::Heading, {}, ""}, divider, section("Dati generali documento:"),
        info("Numero", "7"), info("Totale", "€12.20"), divider, section("Dettaglio beni e servizi:"), title(""),
        info("Quantità", "1"), divider, divider, section("Riepilogo IVA:"), info("Aliquota IVA", "22.00%"), divider,
        divider, section("Dati pagamento:"), divider, {AnteprimaRow::Footer, {}, "Grazie per il tuo acquisto!"}};
    QCOMPARE(rowsText(anteprimaRows(body, {})), rowsText(expected));
}

void TestXmlMap::lotGivesOnePreviewPerBody()
{
    // A lot: the sample's body twice, the second with its own number.
    QByteArray xml = sample("IT01234567890_FPR02.xml");
    const qsizetype from = xml.indexOf("<FatturaElettronicaBody>");
    const QByteArray endTag = "</FatturaElettronicaBody>";
    const qsizetype to = xml.indexOf(endTag) + endTag.size();
    QByteArray second = xml.mid(from, to - from);
    second.replace("<Numero>123</Numero>", "<Numero>124</Numero>");
    xml.insert(to, "\n  " + second);

    const Json map = parseXmlToMap(xml);
    QVERIFY(findXmlKey(map, "FatturaElettronicaBody").is_array());
    const auto previews = anteprimeFattura(map, VersoFattura::Emessa, QStringLiteral("Bar Sport"));
    QCOMPARE(previews.size(), 2);
    QStringList numbers;
    for (const auto& p : previews) {
        for (const auto& r : p.rows)
            if (r.label == QStringLiteral("Numero"))
                numbers << r.value;
        QCOMPARE(std::count_if(
                     p.rows.begin(), p.rows.end(), [](const AnteprimaRow& r) { return r.kind == AnteprimaRow::Title; }),
            2);
    }
    QCOMPARE(numbers, (QStringList{"123", "124"}));
}

void TestXmlMap::receivedInvoiceHeadedBySupplier()
{
    const Json map = parseXmlToMap(sample("IT01234567890_FPR02.xml"));
    const auto received = anteprimeFattura(map, VersoFattura::Ricevuta, QStringLiteral("Bar Sport"));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].heading, QStringLiteral("SOCIETA' ALPHA SRL"));
    QCOMPARE(received[0].rows.first().value, QStringLiteral("SOCIETA' ALPHA SRL"));
    // A supplier that is a person is named by Nome and Cognome.
    const Json person = parseXmlToMap(R"(<F><FatturaElettronicaHeader><CedentePrestatore><DatiAnagrafici>
        <Anagrafica><Nome>Anna</Nome><Cognome>Verdi</Cognome></Anagrafica></DatiAnagrafici></CedentePrestatore>
        </FatturaElettronicaHeader><FatturaElettronicaBody><DatiGenerali/></FatturaElettronicaBody></F>)");
    QCOMPARE(anteprimeFattura(person, VersoFattura::Ricevuta, {}).value(0).heading, QStringLiteral("Anna Verdi"));
}

QTEST_GUILESS_MAIN(TestXmlMap)
#include "test_xml_map.moc"
