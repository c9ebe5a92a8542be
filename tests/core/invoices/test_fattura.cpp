// The invoice records: their JSON, the split of a cart by VAT rate, and the
// list of transmitted invoices in the preference store.
#include "common/app_error.h"
#include "invoices/fattura.h"
#include "portal/json_payload.h"
#include "storage/preference_store.h"
#include "support/client_samples.h"
#include "support/test_env.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace
{
// One expected result of generaVatBuckets. The amounts are compared within 1e-9, the key and the
// item names exactly. The single prices are not listed here because buckets() checks them against
// the cart itself.
struct ExpectedBucket {
    QString key;
    double imponibile;
    double imposta;
    double totale;
    QStringList items;
};
} // namespace
// QTest keeps the cells of a data table as QVariant, so the column types must be known to the
// meta-type system. The macro specialises a Qt template and therefore has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(InvoiceCart)
Q_DECLARE_METATYPE(QList<ExpectedBucket>)

class TestFattura : public QObject
{
    Q_OBJECT

private slots:
    void fatturaJson();
    void vatBucketJson();
    // QTest calls the slot ending in _data first to fill the table, then runs the slot of the same
    // name once per row.
    void readingRejectsWrongKinds_data();
    void readingRejectsWrongKinds();
    void fatturaInviata();
    void buckets_data();
    void buckets();
    void saveKeepsOrderAndSkipsKnownIds();
    void sameNumberOfANewYearIsANewInvoice();
    void damagedStoreFailsReaders();
};

void TestFattura::fatturaJson()
{
    // The fields are filled by position, so a new or moved field in Fattura shifts these values.
    // The two nullopt at the end are the client and the VAT buckets.
    Fattura bare{QStringLiteral("7"), QStringLiteral("Bar Sport"), QStringLiteral("Caffè Srl"), QStringLiteral("7"),
        QStringLiteral("2026-03-01T10:00:00.000"), QStringLiteral("2.00"), QStringLiteral("0.44"),
        QStringLiteral("In elaborazione"), std::nullopt, std::nullopt};
    // The comparison is on the exact text: ordered_json keeps the order of insertion, so this
    // fixes key names and key order, and shows that an unset client or bucket list leaves no key
    // instead of a null.
    QCOMPARE(QString::fromStdString(bare.toJson().dump()),
        QStringLiteral(R"({"idFattura":"7","denominazioneEmittente":"Bar Sport","denominazioneCliente":"Caffè Srl",)"
                       R"("numeroFattura":"7","dataFattura":"2026-03-01T10:00:00.000","imponibile":"2.00",)"
                       R"("imposta":"0.44","stato":"In elaborazione"})"));

    Fattura full = bare;
    full.client = sampleFullClient();
    // Two items at 1.22 make 2.44 gross; 2.44 / 1.22 gives 2.00 net and 0.44 of tax.
    VatBucket bucket{
        QStringLiteral("22"), 2.0, 0.44, 2.44, {{QStringLiteral("Panino"), {1.22, 1.22}}}, {QStringLiteral("Panino")}};
    full.vatBuckets = QList<VatBucket>{bucket};
    const Json json = full.toJson();
    QStringList keys;
    for (const auto& [key, value] : json.items())
        keys << QString::fromStdString(key);
    // The eight texts take positions 0 to 7, so whatever follows must be exactly these two keys in
    // this order.
    QCOMPARE(keys.mid(8), (QStringList{"client", "vatBuckets"}));
    // Going through dumped text also covers the doubles of the bucket, which must come back equal
    // and not merely close.
    QCOMPARE(Fattura::fromJson(Json::parse(json.dump())), full);
    // Missing texts read as empty.
    QCOMPARE(Fattura::fromJson(Json::object()).idFattura, QString());
}

void TestFattura::vatBucketJson()
{
    // With no items, both itemsByName and items are left out of the JSON.
    const VatBucket empty{QStringLiteral("10"), 1.0, 0.1, 1.1, {}, {}};
    QCOMPARE(QString::fromStdString(empty.toJson().dump()),
        QStringLiteral(R"({"codiceIva":"10","imponibile":1.0,"imposta":0.1,"totale":1.1})"));
    // A lenient read: codiceIva and items are missing, and whole numbers stand where doubles are
    // kept, both for the tax and inside the price list.
    const Json read = Json::parse(R"({"itemsByName":{"Caffè":[1.1,1],"Bad":"x"},"imposta":1})");
    const VatBucket b = VatBucket::fromJson(read);
    QCOMPARE(b.codiceIva, QString());
    QCOMPARE(b.imposta, 1.0);
    QCOMPARE(b.itemsByName.size(), 1); // the non-array entry is skipped
    QCOMPARE(b.itemsByName.first().second, (QList<double>{1.1, 1.0}));
    QVERIFY(b.items.isEmpty());
}

void TestFattura::readingRejectsWrongKinds_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("bucket");
    // A missing key reads as empty, but a key holding the wrong kind of value must throw. Fattura
    // keeps its amounts as text and VatBucket as numbers, so "2.00" is refused only by the latter.
    QTest::newRow("number in a text key") << R"({"idFattura":7})" << false;
    QTest::newRow("client not an object") << R"({"client":"x"})" << false;
    QTest::newRow("text amount") << R"({"imponibile":"2.00"})" << true;
    QTest::newRow("not an object") << R"([1])" << true;
}

void TestFattura::readingRejectsWrongKinds()
{
    QFETCH(QString, json);
    QFETCH(bool, bucket);
    const Json parsed = Json::parse(json.toStdString());
    if (bucket)
        QVERIFY_THROWS_EXCEPTION(AppError, VatBucket::fromJson(parsed));
    else
        QVERIFY_THROWS_EXCEPTION(AppError, Fattura::fromJson(parsed));
}

void TestFattura::fatturaInviata()
{
    // The unknown key "extra" is ignored, and imposta, absent here, reads as an empty text.
    const auto f = FatturaInviata::fromJson(Json::parse(
        R"({"idFattura":"A1","numeroFattura":"3/2026","stato":"Consegnata","clienteFornitore":"X","extra":1})"));
    QCOMPARE(f.idFattura, QStringLiteral("A1"));
    QCOMPARE(f.numeroFattura, QStringLiteral("3/2026"));
    QCOMPARE(f.imposta, QString());
    QVERIFY_THROWS_EXCEPTION(AppError, FatturaInviata::fromJson(Json::parse(R"({"stato":3})")));
}

void TestFattura::buckets_data()
{
    QTest::addColumn<InvoiceCart>("cart");
    QTest::addColumn<VatCodes>("codes");
    QTest::addColumn<QList<ExpectedBucket>>("expected");

    // Prices include VAT: 1.22 + 1.22 = 2.44, and 2.44 / 1.22 = 2.00 net; 1.10 / 1.10 = 1.00 net.
    // The key is the rate without its percent sign.
    QTest::newRow("22 then 10") << InvoiceCart{{"Panino", {1.22, 1.22}}, {"Caffè", {1.10}}}
                                << VatCodes{{"Panino", "22%"}, {"Caffè", "10%"}}
                                << QList<ExpectedBucket>{
                                       {"22", 2.0, 0.44, 2.44, {"Panino"}}, {"10", 1.0, 0.10, 1.10, {"Caffè"}}};
    // A nature code is taxed at 0, apart from the 22 % items.
    QTest::newRow("nature code") << InvoiceCart{{"Visita", {30.0}}, {"Panino", {6.10}}, {"Giornale", {1.5}}}
                                 << VatCodes{{"Visita", "N4 Esenti"}, {"Panino", "22"}, {"Giornale", "N2 Non soggette"}}
                                 << QList<ExpectedBucket>{{"N4", 30.0, 0.0, 30.0, {"Visita"}},
                                        {"22", 5.0, 1.10, 6.10, {"Panino"}}, {"N2", 1.5, 0.0, 1.5, {"Giornale"}}};
    // An item without a code and one whose code is not a number both fall under 22: 12.20 + 1.22 =
    // 13.42, which is 11.00 net and 2.42 of tax. " 7.65% " loses its spaces and sign, and 10.765 /
    // 1.0765 = 10.00.
    QTest::newRow("no code, odd code and 7.65")
        << InvoiceCart{{"Libero", {12.20}}, {"Strano", {1.22}}, {"Libro", {10.765}}}
        << VatCodes{{"Strano", "abc%"}, {"Libro", " 7.65% "}}
        << QList<ExpectedBucket>{
               {"22", 11.0, 2.42, 13.42, {"Libero", "Strano"}}, {"7.65", 10.0, 0.765, 10.765, {"Libro"}}};
}

void TestFattura::buckets()
{
    QFETCH(InvoiceCart, cart);
    QFETCH(VatCodes, codes);
    QFETCH(QList<ExpectedBucket>, expected);
    const QList<VatBucket> buckets = generaVatBuckets(cart, codes);
    // Buckets are compared by position, in the order in which the cart first needs them; equal
    // sizes keep expected.at(i) within range below.
    QCOMPARE(buckets.size(), expected.size());
    for (int i = 0; i < buckets.size(); ++i) {
        const auto& b = buckets.at(i);
        const auto& e = expected.at(i);
        QCOMPARE(b.codiceIva, e.key);
        // The net amount comes from a division, so it may differ from the decimal value in its
        // last bits. On failure, 17 digits show the double in full.
        QVERIFY2(qAbs(b.imponibile - e.imponibile) < 1e-9, qPrintable(QString::number(b.imponibile, 'g', 17)));
        QVERIFY2(qAbs(b.imposta - e.imposta) < 1e-9, qPrintable(QString::number(b.imposta, 'g', 17)));
        QVERIFY(qAbs(b.totale - e.totale) < 1e-9);
        QCOMPARE(b.items, e.items);
        // A bucket keeps each item's separate prices as they were in the cart, not their sum.
        for (const auto& [name, prices] : b.itemsByName) {
            const auto line = std::find_if(cart.begin(), cart.end(), [&](const auto& l) { return l.first == name; });
            QCOMPARE(prices, line->second);
        }
    }
}

void TestFattura::saveKeepsOrderAndSkipsKnownIds()
{
    TestDataRoot root;
    auto& prefs = root.prefs();
    Fattura first;
    first.idFattura = first.numeroFattura = QStringLiteral("1");
    Fattura second = first;
    second.idFattura = second.numeroFattura = QStringLiteral("2");
    QVERIFY(saveFatturaTrasmesse(prefs, first));
    QVERIFY(saveFatturaTrasmesse(prefs, second));
    const QString stored = *prefs.getString(QStringLiteral("fatture_trasmesse"));
    // Same number and same (empty) date, but another customer: the save must return false and
    // leave the stored invoice as it was, not replace it.
    Fattura again = first;
    again.denominazioneCliente = QStringLiteral("altro");
    QVERIFY(!saveFatturaTrasmesse(prefs, again));
    // The whole stored text is compared, so a refused save may not even reorder or reformat the
    // list.
    QCOMPARE(*prefs.getString(QStringLiteral("fatture_trasmesse")), stored);
    const auto list = loadFattureTrasmesse(prefs);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0), first);
    QCOMPARE(list.at(1), second);
}

// Invoice numbers start again at 1 every year: number 1 of the new year is
// another invoice and must be recorded, while the same number in the same
// year is still the one already stored.
void TestFattura::sameNumberOfANewYearIsANewInvoice()
{
    TestDataRoot root;
    auto& prefs = root.prefs();
    Fattura lastYear;
    lastYear.idFattura = lastYear.numeroFattura = QStringLiteral("1");
    lastYear.dataFattura = QStringLiteral("2026-03-02T10:00:00.000");
    Fattura thisYear = lastYear;
    thisYear.dataFattura = QStringLiteral("2027-01-04T09:30:00.000");
    QVERIFY(saveFatturaTrasmesse(prefs, lastYear));
    QVERIFY(saveFatturaTrasmesse(prefs, thisYear));
    // Another day of 2027 with the same number: the year decides, not the full date.
    Fattura sameYearAgain = thisYear;
    sameYearAgain.dataFattura = QStringLiteral("2027-05-01T12:00:00.000");
    QVERIFY(!saveFatturaTrasmesse(prefs, sameYearAgain));
    const auto list = loadFattureTrasmesse(prefs);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0), lastYear);
    QCOMPARE(list.at(1), thisYear);
}

void TestFattura::damagedStoreFailsReaders()
{
    TestDataRoot root;
    auto& prefs = root.prefs();
    // Valid JSON, but an object where the list of invoices is expected.
    prefs.setString(QStringLiteral("fatture_trasmesse"), QStringLiteral(R"({"idFattura":"1"})"));
    QVERIFY_THROWS_EXCEPTION(AppError, loadFattureTrasmesse(prefs));
    Fattura f;
    f.idFattura = QStringLiteral("2");
    // Saving must throw too: starting a new list here would overwrite what is stored, and the last
    // check shows that the text is still intact.
    QVERIFY_THROWS_EXCEPTION(AppError, saveFatturaTrasmesse(prefs, f));
    QCOMPARE(*prefs.getString(QStringLiteral("fatture_trasmesse")), QStringLiteral(R"({"idFattura":"1"})"));
}

QTEST_GUILESS_MAIN(TestFattura)
#include "test_fattura.moc"
