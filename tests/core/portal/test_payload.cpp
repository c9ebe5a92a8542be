// Amount formats, cash rounding, the seller's defaults and the void
// document built from a certified document.
#include "common/app_error.h"
#include "common/fixed.h"
#include "portal/json_payload.h"
#include "portal/void_builder.h"

#include <QTest>

namespace
{
const char* sellerJson
    = R"({"identificativiFiscali":{"codicePaese":"IT","partitaIva":"01234567897","codiceFiscale":"RSSMRA80A01H501U"},)"
      R"("altriDatiIdentificativi":{"denominazione":"Bar","nome":"","cognome":"","indirizzo":"Via Roma","numeroCivico":"1",)"
      R"("cap":"00100","comune":"Roma","provincia":"RM","nazione":"IT","modificati":false,"defAliquotaIVA":"22",)"
      R"("nuovoUtente":false},"multiAttivita":[],"multiSede":[]})";

QString textOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}
} // namespace

class TestPayload : public QObject
{
    Q_OBJECT

private slots:
    void fixedFormats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("half away from zero") << 0.125 << 2 << "0.13";
        QTest::newRow("negative half") << -0.125 << 2 << "-0.13";
        QTest::newRow("1.005 is below half") << 1.005 << 2 << "1.00";
        QTest::newRow("2.675 is below half") << 2.675 << 2 << "2.67";
        QTest::newRow("123456.785 is above half") << 123456.785 << 2 << "123456.79";
        QTest::newRow("fixed-8") << 1.2 << 8 << "1.20000000";
        QTest::newRow("fixed-8 net") << 1.2 / 1.1 << 8 << "1.09090909";
        QTest::newRow("fixed-8 vat") << 1.2 - 1.2 / 1.1 << 8 << "0.10909091";
        QTest::newRow("5e-9 rounds up") << 5e-9 << 8 << "0.00000001";
        QTest::newRow("zero") << 0.0 << 8 << "0.00000000";
        QTest::newRow("negative") << -4.5 << 8 << "-4.50000000";
        QTest::newRow("carry") << 9.995 << 2 << "9.99";
        QTest::newRow("carry up") << 9.9951 << 2 << "10.00";
    }

    void fixedFormats()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(toFixed(value, decimals), text);
    }

    void cashRounding_data()
    {
        QTest::addColumn<double>("raw");
        QTest::addColumn<QString>("paid");
        QTest::newRow("5.72") << 5.72 << "5.70";
        QTest::newRow("5.73") << 5.73 << "5.75";
        QTest::newRow("5.725 is exactly half") << 5.725 << "5.75";
        QTest::newRow("9.39") << 9.39 << "9.40";
        QTest::newRow("multiple of 5 cents") << 2.35 << "2.35";
        QTest::newRow("zero") << 0.0 << "0.00";
    }

    void cashRounding()
    {
        QFETCH(double, raw);
        QFETCH(QString, paid);
        QCOMPARE(toFixed(roundToFiveCents(raw), 2), paid);
        // The same through the document: the cash entry carries the rounded
        // amount, the total stays unrounded.
        const CedentePrestatore seller = readSeller(QString::fromLatin1(sellerJson));
        const JsonPayload payload
            = buildJsonPayload(seller, {{QStringLiteral("x"), {raw}}}, {}, QStringLiteral("PC"), {});
        QCOMPARE(payload.documentoCommerciale.vendita.first().importo, paid);
        QCOMPARE(payload.documentoCommerciale.ammontareComplessivo, toFixed(raw, 8));
    }

    void linesByVatCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("aliquota");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("vat");
        QTest::newRow("missing code") << QString() << 2.0 << "0"
                                      << "2.00000000"
                                      << "0.00000000";
        QTest::newRow("nature code") << "N4 Esenti" << 3.0 << "N4"
                                     << "3.00000000"
                                     << "0.00000000";
        QTest::newRow("free text") << "IVA 22%" << 1.22 << "IVA 22"
                                   << "1.22000000"
                                   << "0.00000000";
        QTest::newRow("rate with decimals") << "7.65%" << 1.0765 << "7.65"
                                            << "1.00000000"
                                            << "0.07650000";
        QTest::newRow("negative price") << "22%" << -1.22 << "22"
                                        << "-1.00000000"
                                        << "-0.22000000";
        QTest::newRow("zero price") << "22%" << 0.0 << "22"
                                    << "0.00000000"
                                    << "0.00000000";
    }

    void linesByVatCode()
    {
        QFETCH(QString, code);
        QFETCH(double, price);
        QFETCH(QString, aliquota);
        QFETCH(QString, net);
        QFETCH(QString, vat);
        VatCodes codes;
        if (!code.isNull())
            codes.insert(QStringLiteral("Item"), code);
        const JsonPayload payload = buildJsonPayload(readSeller(QString::fromLatin1(sellerJson)),
            {{QStringLiteral("Item"), {price}}}, codes, QStringLiteral("PE"), {});
        const ElementoContabile& line = payload.documentoCommerciale.elementiContabili.first();
        QCOMPARE(line.aliquotaIVA, aliquota);
        QCOMPARE(line.imponibile, net);
        QCOMPARE(line.importoIVA, vat);
        QCOMPARE(line.totale, toFixed(price, 8));
    }

    void emptyCartAndBadPaymentCode()
    {
        const CedentePrestatore seller = readSeller(QString::fromLatin1(sellerJson));
        const JsonPayload empty = buildJsonPayload(seller, {}, {}, QStringLiteral("PC"), QStringLiteral("ABCD1234"));
        const QByteArray text = compactJson(empty.toJson());
        QVERIFY(text.contains(R"("elementiContabili":[],"vendita":[{"tipo":"PC","importo":"0.00"})"));
        QVERIFY(text.contains(R"("cfCessionarioCommittente":"ABCD1234")"));
        QCOMPARE(empty.documentoCommerciale.ammontareComplessivo, QStringLiteral("0.00000000"));
        QCOMPARE(textOf([&] { buildJsonPayload(seller, {}, {}, QStringLiteral("XX"), {}); }),
            QStringLiteral("Invalid payment method: XX"));
    }

    void sellerDefaultsAndErrors()
    {
        const CedentePrestatore seller = readSeller(QStringLiteral(
            R"({"identificativiFiscali":{"partitaIva":"1","codicePaese":null},"altriDatiIdentificativi":{"nazione":null}})"));
        QCOMPARE(compactJson(seller.toJson()),
            QByteArray(R"({"identificativiFiscali":{"codicePaese":"","partitaIva":"1","codiceFiscale":""},)"
                       R"("altriDatiIdentificativi":{"denominazione":"","nome":"","cognome":"","indirizzo":"",)"
                       R"("numeroCivico":"","cap":"","comune":"","provincia":"","nazione":"IT","modificati":false,)"
                       R"("defAliquotaIVA":"","nuovoUtente":false},"multiAttivita":[],"multiSede":[]})"));
        QCOMPARE(textOf([] { readSeller(QStringLiteral("{}")); }), QStringLiteral("Decoded JSON is empty"));
        QVERIFY(textOf([] {
            readSeller(QStringLiteral(R"({"identificativiFiscali":{"partitaIva":1},"altriDatiIdentificativi":{}})"));
        }).contains(QStringLiteral("type must be string")));
        QVERIFY(textOf([] {
            readSeller(QStringLiteral(R"({"identificativiFiscali":{}})"));
        }).contains(QStringLiteral("altriDatiIdentificativi")));
        QVERIFY(textOf([] {
            readSeller(QStringLiteral(R"({"identificativiFiscali":[],"altriDatiIdentificativi":{}})"));
        }).contains(QStringLiteral("type must be object")));
    }

    void voidFromTextAndNumberAmounts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("texts")
            << R"({"idtrx":"151000001","datiTrasmissione":{"numeroProgressivo":"DCW2025/5111-0001","formato":"DCW10"},)"
               R"("documentoCommerciale":{"cfCessionarioCommittente":"ABCD1234","importoTotaleIva":"1.20818182",)"
               R"("scontoTotale":"0.00000000","totaleImponibile":"8.18181818","ammontareComplessivo":"9.39000000",)"
               R"("scontoAbbuono":"0.00","elementiContabili":[{"idElementoContabile":"","quantita":"1.00",)"
               R"("prezzoLordo":"1.20000000","totale":"4.50","descrizioneProdotto":"Caffè","aliquotaIVA":"10",)"
               R"("omaggio":"N","resiPregressi":"3.00","extra":"x"},7,{"descrizioneProdotto":"Acqua"}]}})";
        QTest::newRow("numbers")
            << R"({"idtrx":151000001,"datiTrasmissione":{"numeroProgressivo":"DCW2025/5111-0001","formato":"DCW10"},)"
               R"("documentoCommerciale":{"cfCessionarioCommittente":"ABCD1234","importoTotaleIva":1.20818182,)"
               R"("scontoTotale":0,"totaleImponibile":8.18181818,"ammontareComplessivo":9.39,"scontoTotaleLordo":null,)"
               R"("elementiContabili":[{"idElementoContabile":"","quantita":1,"prezzoLordo":1.2,"totale":4.5,)"
               R"("descrizioneProdotto":"Caffè","aliquotaIVA":"10","omaggio":"N"},"skip",{"descrizioneProdotto":"Acqua"}]}})";
    }

    void voidFromTextAndNumberAmounts()
    {
        QFETCH(QString, source);
        const CedentePrestatore seller = readSeller(QString::fromLatin1(sellerJson));
        const JsonPayloadAnnullo payload
            = buildJsonPayloadAnnullo(seller, OrderedJson::parse(source.toStdString()), QDate(2025, 3, 31));
        const QByteArray expectedDocument
            = R"({"cfCessionarioCommittente":"","flagDocCommPerRegalo":false,"progressivoCollegato":"","dataOra":"31/03/2025",)"
              R"("multiAttivita":{"codiceAttivita":"","descAttivita":""},"importoTotaleIva":"1.20818182","scontoTotale":"0.00000000",)"
              R"("scontoTotaleLordo":"0.00000000","totaleImponibile":"8.18181818","ammontareComplessivo":"9.39000000",)"
              R"("totaleNonRiscosso":"0.00000000","elementiContabili":[)"
              R"({"idElementoContabile":"","resiPregressi":"0.00","reso":"","quantita":"1.00","descrizioneProdotto":"Caffè",)"
              R"("prezzoLordo":"1.20000000","prezzoUnitario":"","scontoUnitario":"","scontoLordo":"","aliquotaIVA":"10",)"
              R"("importoIVA":"","imponibile":"","imponibileNetto":"","totale":"4.50000000","omaggio":"N"},)"
              R"({"idElementoContabile":"","resiPregressi":"0.00","reso":"","quantita":"","descrizioneProdotto":"Acqua",)"
              R"("prezzoLordo":"","prezzoUnitario":"","scontoUnitario":"","scontoLordo":"","aliquotaIVA":"","importoIVA":"",)"
              R"("imponibile":"","imponibileNetto":"","totale":"","omaggio":""}],)"
              R"("resoAnnullo":{"tipologia":"A","dataOra":"31/03/2025","progressivo":"DCW2025/5111-0001"},)"
              R"("scontoAbbuono":"0.00","importoDetraibileDeducibile":"0.00000000","numeroProgressivo":"DCW2025/5111-0001"})";
        QCOMPARE(compactJson(payload.toJson()),
            QByteArray(R"({"datiTrasmissione":{"formato":"DCW10"},"cedentePrestatore":)") + sellerJson
                + R"(,"documentoCommerciale":)" + expectedDocument
                + R"(,"flagIdentificativiModificati":false,"idtrx":"151000001"})");
    }

    void voidFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("no importoTotaleIva")
            << R"({"datiTrasmissione":{"numeroProgressivo":"N","formato":"DCW10"},"documentoCommerciale":{}})";
        QTest::newRow("number not a text")
            << R"({"datiTrasmissione":{"numeroProgressivo":5,"formato":"DCW10"},"documentoCommerciale":{"importoTotaleIva":"0"}})";
        QTest::newRow("null description")
            << R"({"datiTrasmissione":{"numeroProgressivo":"N","formato":"DCW10"},)"
               R"("documentoCommerciale":{"importoTotaleIva":"0","elementiContabili":[{"descrizioneProdotto":null}]}})";
    }

    void voidFailures()
    {
        QFETCH(QString, source);
        const CedentePrestatore seller = readSeller(QString::fromLatin1(sellerJson));
        QVERIFY(!textOf([&] { buildJsonPayloadAnnullo(seller, OrderedJson::parse(source.toStdString())); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPayload)
#include "test_payload.moc"
