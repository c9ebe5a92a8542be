/*
 * Checks how a label printed by a shop scale becomes a sale. The tests follow a scanned code step
 * by step: its check digit, the pattern that says which digits are item code, price or weight, the
 * label read with such patterns, the price worked out from the grams, and last the item found in a
 * catalogue. The early steps need only their arguments, while the catalogue and stored-pattern
 * tests use the store of the TestDataRoot that init makes anew for each test and data row.
 */
#include "catalogue/catalogue.h"
#include "catalogue/scale_barcode.h"
#include "storage/preference_store.h"
#include "support/test_env.h"

#include <QtTest>
#include <memory>

// Lets the outcome be used as a column type in the data table of resolvesAgainstTheCatalogue.
Q_DECLARE_METATYPE(ScaleSale::Outcome)

namespace
{
// value() throws when parse refuses a text, so a mistyped pattern fails the test instead of
// shortening the list. The order is kept, and it matters, as the first fitting pattern reads the
// label.
QList<ScalePattern> patterns(const QStringList& texts)
{
    QList<ScalePattern> list;
    for (const QString& t : texts)
        list << ScalePattern::parse(t).value();
    return list;
}
} // namespace

// Scale labels: the EAN-13 check digit, the patterns, and the price of a
// weighed unit.
class TestScaleBarcode : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    void checkDigit_data()
    {
        QTest::addColumn<QString>("code");
        // Published codes, and scale labels made for these tests.
        QTest::newRow("retail 4006381333931") << "4006381333931";
        // Worked by hand, the first twelve digits are weighted 1 and 3 in turn:
        // 9+21+8+0+3+0+6+12+0+18+1+15 = 93, and 7 brings that to the next multiple of ten.
        QTest::newRow("isbn 9780306406157") << "9780306406157";
        QTest::newRow("price label") << "2101234004715";
        QTest::newRow("weight label") << "2801234003656";
        // The weighted sum is 2 + 27 + 1 = 30, already a multiple of ten, so the digit must come
        // out as 0 and not as 10.
        QTest::newRow("check digit 0") << "2900001000000";
        QTest::newRow("check digit 8") << "2000000000008";
    }
    void checkDigit()
    {
        QFETCH(QString, code);
        QCOMPARE(ean13CheckDigit(QStringView(code).left(12)), code.back().digitValue());
        // Every other last digit is wrong.
        for (int d = 0; d <= 9; ++d)
            if (d != code.back().digitValue())
                QVERIFY(ean13CheckDigit(QStringView(code).left(12)) != d);
        // Eleven digits, and below twelve characters with a letter among them, both give -1, which
        // cannot be mistaken for a check digit.
        QCOMPARE(ean13CheckDigit(u"21012340047"), -1);
        QCOMPARE(ean13CheckDigit(u"2101234a0471"), -1);
    }

    void parsePatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normal");
        QTest::newRow("price") << "21IIIIIPPPPPC" << true << "21IIIIIPPPPPC";
        // Spaces around the text and lower case are accepted, and text() gives back the trimmed
        // upper-case form.
        QTest::newRow("weight, lower case") << " 28iiiiiwwwwwc " << true << "28IIIIIWWWWWC";
        QTest::newRow("six-digit code") << "2IIIIIIPPPPPC" << true << "2IIIIIIPPPPPC";
        // Twelve characters for a thirteen-digit code: the second digit of the prefix is left
        // open, as shortFormTakesEveryPrefix shows.
        QTest::newRow("short form") << "2IIIIIPPPPPC" << true << "2IIIIIPPPPPC";
        QTest::newRow("not in-store") << "31IIIIIPPPPPC" << false << "";
        QTest::newRow("too short") << "21IIIIPPPPC" << false << "";
        // The length is right, but price and weight digits may not be mixed in one pattern.
        QTest::newRow("two values") << "21IIIIIPPWWWC" << false << "";
        QTest::newRow("no check digit") << "21IIIIIPPPPPP" << false << "";
        // Also thirteen characters long, but refused with only three digits for the item code.
        QTest::newRow("three-digit code") << "2123IIIPPPPPC" << false << "";
    }
    void parsePatterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, normal);
        const auto p = ScalePattern::parse(text);
        QCOMPARE(p.has_value(), valid);
        if (p)
            QCOMPARE(p->text(), normal);
    }

    void readLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("badCheck");
        QTest::addColumn<qint64>("item");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("value");
        const int price = int(ScalePattern::Kind::Price);
        const int weight = int(ScalePattern::Kind::Weight);
        // The code splits into 21, 01234, 00471 and the check digit 5: item 1234 without its
        // leading zero, and 471 cents.
        QTest::newRow("price 4.71") << "2101234004715" << true << false << qint64(1234) << price << qint64(471);
        QTest::newRow("weight 365 g") << "2801234003656" << true << false << qint64(1234) << weight << qint64(365);
        // This code fits the first pattern and fails only on its last digit, which is the case the
        // badCheck flag reports.
        QTest::newRow("wrong check digit") << "2101234004716" << false << true << qint64(0) << 0 << qint64(0);
        // The right check digit here would be 9, not 3, yet badCheck stays false: a code that fits
        // no pattern is not a scale label and is not judged by its check digit.
        QTest::newRow("other prefix") << "2301234004713" << false << false << qint64(0) << 0 << qint64(0);
        QTest::newRow("retail code") << "4006381333931" << false << false << qint64(0) << 0 << qint64(0);
        QTest::newRow("12 digits") << "210123400471" << false << false << qint64(0) << 0 << qint64(0);
    }
    void readLabels()
    {
        QFETCH(QString, code);
        QFETCH(bool, read);
        QFETCH(bool, badCheck);
        QFETCH(qint64, item);
        QFETCH(int, kind);
        QFETCH(qint64, value);
        // Starts as the opposite of the expected value, so the comparison passes only if
        // readScaleLabel sets the flag in either case.
        bool bad = !badCheck;
        const auto label = readScaleLabel(code, patterns({"21IIIIIPPPPPC", "28IIIIIWWWWWC"}), &bad);
        QCOMPARE(label.has_value(), read);
        QCOMPARE(bad, badCheck);
        if (label) {
            QCOMPARE(label->itemCode, item);
            QCOMPARE(int(label->kind), kind);
            QCOMPARE(label->value, value);
        }
    }

    // The short form takes any of 21-29 and reads the code after that digit.
    void shortFormTakesEveryPrefix()
    {
        const auto list = patterns({"2IIIIIWWWWWC"});
        for (int second = 0; second <= 9; ++second) {
            // Twelve digits: 2, the digit under test, item 01234 and weight 00365. With 8 as the
            // second digit and its check digit 6 this is the weight label used in the other tests.
            QString code = QStringLiteral("2") + QString::number(second) + QStringLiteral("0123400365");
            code += QString::number(ean13CheckDigit(code));
            const auto label = readScaleLabel(code, list);
            // Only 20 is refused; 21 to 29 all read the same item and weight.
            QCOMPARE(label.has_value(), second != 0);
            if (label) {
                QCOMPARE(label->itemCode, 1234);
                QCOMPARE(label->value, 365);
            }
        }
    }

    void weighedRounding_data()
    {
        QTest::addColumn<qint64>("grams");
        QTest::addColumn<double>("perKg");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("0.365 x 12.90 = 4.7085") << qint64(365) << 12.90 << qint64(471);
        // 250 g at 1.30 is 32.5 cents, and the half goes up to 33. The next row, one gram less,
        // gives 32.37 and goes down to 32.
        QTest::newRow("half up 0.250 x 1.30 = 0.325") << qint64(250) << 1.30 << qint64(33);
        QTest::newRow("just under half 0.249 x 1.30") << qint64(249) << 1.30 << qint64(32);
        QTest::newRow("0.105 x 9.90 = 1.0395") << qint64(105) << 9.90 << qint64(104);
        QTest::newRow("1.000 x 2.99") << qint64(1000) << 2.99 << qint64(299);
        // 99999 is the highest weight five digits can hold. The exact result is 9999800.001 cents.
        QTest::newRow("99.999 x 999.99") << qint64(99999) << 999.99 << qint64(9999800);
        // 0.499 cents rounds to nothing, so a weighed price of zero is a possible result.
        QTest::newRow("one gram of 4.99") << qint64(1) << 4.99 << qint64(0);
    }
    void weighedRounding()
    {
        QFETCH(qint64, grams);
        QFETCH(double, perKg);
        QFETCH(qint64, cents);
        QCOMPARE(weighedCents(grams, perKg), cents);
    }

    void resolvesAgainstTheCatalogue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<ScaleSale::Outcome>("outcome");
        QTest::addColumn<QString>("item");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("holders");
        using O = ScaleSale::Outcome;
        QTest::newRow("weighed ham") << "2801234003656" << O::Sold << "Prosciutto" << 4.71 << "0,365 kg × €12,90/kg"
                                     << 0;
        // The price comes from the label itself, so there is no weight to note and the catalogue's
        // price per kilo plays no part.
        QTest::newRow("priced ham") << "2101234004715" << O::Sold << "Prosciutto" << 4.71 << "" << 0;
        // The prefix 22 fits neither 21 nor 28, so the third pattern reads it: item 276543 and
        // 1200 g, and 1.2 × 3.50 = 4.20.
        QTest::newRow("six-digit item code")
            << "2276543012000" << O::Sold << "Pane" << 4.20 << "1,200 kg × €3,50/kg" << 0;
        // Code 777 belongs to "Olive", which has no price, so the outcome is the same as for a
        // code that no item has.
        QTest::newRow("no price: not sellable") << "2800777010008" << O::UnknownItem << "" << 0.0 << "" << 0;
        QTest::newRow("no holder") << "2899999010002" << O::UnknownItem << "" << 0.0 << "" << 0;
        // "Salame" and "Coppa" both have code 55555. The sale takes "Salame", added first, and
        // holders names both; with a single match, holders stays empty.
        QTest::newRow("shared code") << "2855555010008" << O::Sold << "Salame" << 20.0 << "1,000 kg × €20,00/kg" << 2;
        QTest::newRow("bad check digit") << "2801234003657" << O::BadCheckDigit << "" << 0.0 << "" << 0;
        QTest::newRow("plain barcode") << "4006381333931" << O::NotScale << "" << 0.0 << "" << 0;
    }
    void resolvesAgainstTheCatalogue()
    {
        QFETCH(QString, code);
        QFETCH(ScaleSale::Outcome, outcome);
        QFETCH(QString, item);
        QFETCH(double, price);
        QFETCH(QString, note);
        QFETCH(int, holders);
        Catalogue catalogue{m_root->prefs()};
        catalogue.initializeData();
        catalogue.addNewCategory(QStringLiteral("Banco"));
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Prosciutto"), 12.90, QStringLiteral("10%"), 1234);
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Pane"), 3.50, QStringLiteral("4%"), 276543);
        catalogue.addNewItem(
            QStringLiteral("Banco"), QStringLiteral("Olive"), std::nullopt, QStringLiteral("10%"), 777);
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Salame"), 20.0, QStringLiteral("10%"), 55555);
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Coppa"), 24.0, QStringLiteral("10%"), 55555);
        // The first pattern whose leading digits fit reads the label.
        const auto list = patterns({"21IIIIIPPPPPC", "28IIIIIWWWWWC", "2IIIIIIWWWWWC"});
        const ScaleSale sale = readScaleSale(code, list, catalogue);
        QCOMPARE(sale.outcome, outcome);
        QCOMPARE(sale.item, item);
        QCOMPARE(sale.price, price);
        QCOMPARE(sale.note, note);
        QCOMPARE(sale.holders.size(), holders);
        if (holders) {
            // Prices the same label for the other holder without reading the code again: 1000 g at
            // 24.00 per kilo.
            const ScaleSale coppa = scaleSaleFor(sale.label, QStringLiteral("Coppa"), catalogue);
            QCOMPARE(coppa.price, 24.0);
            QCOMPARE(coppa.note, QStringLiteral("1,000 kg × €24,00/kg"));
        }
    }

    void storedPatterns()
    {
        auto& store = m_root->prefs();
        QVERIFY(storedScalePatterns(store).isEmpty());
        // The returned list names the refused texts. The blank one is passed over without being an
        // error, so three texts leave two patterns.
        QCOMPARE(storeScalePatterns(store, {"21IIIIIPPPPPC", "", " 28iiiiiwwwwwc"}), QStringList());
        const auto stored = storedScalePatterns(store);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(1).text(), QStringLiteral("28IIIIIWWWWWC"));
        // A wrong text stores nothing and is named.
        QCOMPARE(storeScalePatterns(store, {"21IIIIIPPPPPC", "21XXXXX"}), QStringList{"21XXXXX"});
        // The first text of that call was valid, yet it was not stored either: the two patterns
        // from before are still in place.
        QCOMPARE(storedScalePatterns(store).size(), 2);
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
};

QTEST_GUILESS_MAIN(TestScaleBarcode)
#include "test_scale_barcode.moc"
