// The values the preview of an archived document derives from the search
// result and the portal's document, shared by its screen, reprint and PDF.
#include "archive/receipt_preview.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace
{
// The defaults give an unvoided sale of 9.39, so a test names only what it changes. That total
// matters in the payment rows: it is the figure set against the cash paid when the document has no
// total of its own.
Receipt receipt(const char* tipo = "V", std::optional<QString> annulli = std::nullopt, double total = 9.39)
{
    // The values go in by position, so they must stay in the order in which Receipt declares its
    // members.
    return {QStringLiteral("151000001"), QStringLiteral("DCW2025/5111-0001"), QStringLiteral("2025-03-31 10:15:00"),
        QString::fromLatin1(tipo), annulli, total};
}

// A document with the given payments ("vendita"), lines and total.
QByteArray document(const char* vendita, const char* lines = "[]", const char* total = "\"9.39000000\"")
{
    // The three arguments are pasted in as raw JSON, so the caller picks the type as well as the
    // value. A total of "\"9.39000000\"" becomes a text, "9.39" a number and "null" a JSON null.
    return QByteArray(R"({"datiTrasmissione":{"formato":"DCW10"},"documentoCommerciale":{"ammontareComplessivo":)")
        + total + R"(,"elementiContabili":)" + lines + R"(,"vendita":)" + vendita + "}}";
}
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. The tests share no state, so they can be run singly.
class TestReceiptPreview : public QObject
{
    Q_OBJECT

private slots:
    void payments_data()
    {
        // The paid column holds the bare figure; the test appends " EUR" before comparing.
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<double>("rounding");

        // Rounding is the cash paid less the document total: 9.40 - 9.39 = 0.01. The zero card
        // entry plays no part.
        QTest::newRow("cash rounded up a cent")
            << document(R"([{"tipo":"PC","importo":"9.40"},{"tipo":"PE","importo":"0.00"}])") << "Contanti"
            << "9.40" << 0.01;
        // The same difference with the sign turned: 9.35 - 9.37 = -0.02.
        QTest::newRow("cash rounded down")
            << document(R"([{"tipo":"PC","importo":"9.35"}])", "[]", "\"9.37000000\"") << "Contanti"
            << "9.35" << -0.02;
        // The cash entry comes first but is zero, so it is passed over and the card entry gives
        // both description and amount.
        QTest::newRow("card, no rounding")
            << document(R"([{"tipo":"PC","importo":"0.00"},{"tipo":"PE","importo":"9.39"}])") << "Elettronico"
            << "9.39" << 0.0;
        // The difference would be 0.01 here too, but only a cash payment yields a rounding.
        QTest::newRow("card paid more than the total is no rounding")
            << document(R"([{"tipo":"PE","importo":"9.40"}])") << "Elettronico"
            << "9.40" << 0.0;
        // A code without a description of its own is shown unchanged. The 4.39 missing to the
        // total is not reported as a rounding.
        QTest::newRow("other codes as they are") << document(R"([{"tipo":"TR","importo":"5.00"}])") << "TR"
                                                 << "5.00" << 0.0;
        // "0" and the unreadable "x" both count as zero and are skipped. The card entry then wins
        // with its own 3.00; the later 6.40 in cash is neither added nor allowed to make it a cash
        // payment.
        QTest::newRow("first non-zero entry decides")
            << document(R"([{"tipo":"NR_EF","importo":"0"},{"tipo":"NR_EF","importo":"x"},)"
                        R"({"tipo":"PE","importo":"3.00"},{"tipo":"PC","importo":"6.40"}])")
            << "Elettronico"
            << "3.00" << 0.0;
        // With no entry left to decide, the amount is 0.00 and the rounding stays 0, not 0.00 -
        // 9.39.
        QTest::newRow("all zero") << document(R"([{"tipo":"PC","importo":"0.00"},{"tipo":"PE","importo":"0.00"}])")
                                  << "Non specificato"
                                  << "0.00" << 0.0;
        // The "vendita" key is absent altogether, which must give the same result as a list of
        // zeros and must not throw.
        QTest::newRow("no payments, as a void") << QByteArray(R"({"documentoCommerciale":{}})") << "Non specificato"
                                                << "0.00" << 0.0;
        // Amounts may arrive as JSON numbers; 9.4 and 9.39 must give what their text forms give in
        // the first row.
        QTest::newRow("numbers rather than text")
            << document(R"([{"tipo":"PC","importo":9.4}])", "[]", "9.39") << "Contanti"
            << "9.40" << 0.01;
        // The search's own total stands in for one the document lacks.
        QTest::newRow("cash without a document total")
            << document(R"([{"tipo":"PC","importo":"9.40"}])", "[]", "null") << "Contanti"
            << "9.40" << 0.01;
    }
    void payments()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QString, description);
        QFETCH(QString, paid);
        QFETCH(double, rounding);
        const auto p = ReceiptPreview::derive(receipt(), Json::parse(doc.toStdString()));
        QCOMPARE(p.paymentDescription, description);
        QCOMPARE(ReceiptPreview::amountText(p.amountPaid), paid + QStringLiteral(" EUR"));
        // QCOMPARE is tolerant for doubles, but relative to their size, so an expected 0.0 is met
        // only by an exact zero.
        QCOMPARE(p.rounding, rounding);
        // Roundings of either sign must count, so the check is for a difference from zero, not for
        // a positive value.
        QCOMPARE(p.hasRounding(), rounding != 0.0);
    }

    void roundingIsSigned()
    {
        // The field is set by hand, so the text is tested apart from derive(). The plus sign has
        // to be written out, as number formatting does not add one by default.
        ReceiptPreview p;
        p.rounding = 0.01;
        QCOMPARE(p.roundingText(), QStringLiteral("+0.01 EUR"));
        p.rounding = -0.02;
        QCOMPARE(p.roundingText(), QStringLiteral("-0.02 EUR"));
    }

    void linesVatAndLottery()
    {
        // Two identical lines show that duplicates are not merged. The last line has an unreadable
        // total and neither description nor VAT, and must still come through as a line.
        const auto doc = Json::parse(R"({"documentoCommerciale":{"cfCessionarioCommittente":"ABCD1234",
            "elementiContabili":[
              {"descrizioneProdotto":"Caffè","totale":"1.20000000","importoIVA":"0.10909091"},
              {"descrizioneProdotto":"Caffè","totale":"1.20000000","importoIVA":"0.10909091"},
              {"descrizioneProdotto":"Panino","totale":"4.50000000","importoIVA":"0.81147541"},
              {"totale":"abc"}],
            "vendita":[{"tipo":"PC","importo":"6.90"}]}})");
        const auto p = ReceiptPreview::derive(receipt(), doc);
        // 0.11 + 0.11 + 0.81, not the rounded sum of 1.02999...
        QCOMPARE(ReceiptPreview::amountText(p.vatTotal), QStringLiteral("1.03 EUR"));
        QCOMPARE(p.lines.size(), size_t(4));
        // Rows follow the document's lines one to one and in order, which the indexes below rely
        // on.
        const auto rows = p.lineRows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].description, QStringLiteral("Caffè"));
        QCOMPARE(ReceiptPreview::amountText(rows[2].total), QStringLiteral("4.50 EUR"));
        // Missing text becomes an empty description, and the unreadable "abc" a total of 0.00.
        QCOMPARE(rows[3].description, QString());
        QCOMPARE(ReceiptPreview::amountText(rows[3].total), QStringLiteral("0.00 EUR"));
        QVERIFY(p.hasLotteryCode());
        QCOMPARE(*p.lotteryCode, QStringLiteral("ABCD1234"));

        // An empty code differs from an absent one: the optional holds a value, yet
        // hasLotteryCode() says no. A null line list reads as no lines and a VAT of 0.
        const auto bare = ReceiptPreview::derive(receipt(), Json::parse(R"({"documentoCommerciale":{
            "cfCessionarioCommittente":"","elementiContabili":null}})"));
        QVERIFY(!bare.hasLines());
        QVERIFY(bare.lotteryCode.has_value());
        QVERIFY(!bare.hasLotteryCode());
        QCOMPARE(bare.vatTotal, 0.0);
        // Without the "documentoCommerciale" object nothing throws and the code stays unset.
        QVERIFY(!ReceiptPreview::derive(receipt(), Json::object()).lotteryCode.has_value());
    }

    void vatTotalRoundsEachLine_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three lines") << QByteArray(R"([{"importoIVA":"0.10909091"},{"importoIVA":"0.10909091"},
            {"importoIVA":"0.81147541"}])")
                                     << "1.03 EUR";
        // This row tells the two ways of rounding apart: each 0.125 becomes 0.13, giving 0.26,
        // while rounding the sum would give 0.25. The value 0.125 is exact in binary, so it is a
        // true half.
        QTest::newRow("halves away from zero")
            << QByteArray(R"([{"importoIVA":"0.125"},{"importoIVA":"0.125"}])") << "0.26 EUR";
        // A line without the key and one with unreadable text each add 0, leaving the 1.50 of the
        // first line.
        QTest::newRow("absent and unreadable count 0")
            << QByteArray(R"([{"importoIVA":"1.50"},{},{"importoIVA":"n/d"}])") << "1.50 EUR";
        QTest::newRow("none") << QByteArray("[]") << "0.00 EUR";
    }
    void vatTotalRoundsEachLine()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, expected);
        QCOMPARE(ReceiptPreview::amountText(ReceiptPreview::vatTotalOf(Json::parse(lines.toStdString()))), expected);
    }

    void kindAndReference()
    {
        QCOMPARE(ReceiptPreview::kindText(receipt("V")), QStringLiteral("di vendita o prestazione"));
        QCOMPARE(ReceiptPreview::kindText(receipt("A", QStringLiteral("DCW2025/5111-0001"))),
            QStringLiteral("di annullamento"));
        // For a void, "annulli" holds the number of the document it voids, and that number is the
        // reference.
        QCOMPARE(ReceiptPreview::reference(receipt("A", QStringLiteral("DCW2025/5111-0001"))),
            std::optional<QString>(QStringLiteral("DCW2025/5111-0001")));
        // A voided sale is marked "A": that is no reference to show.
        QCOMPARE(ReceiptPreview::reference(receipt("V", QStringLiteral("A"))), std::nullopt);
        QCOMPARE(ReceiptPreview::reference(receipt("V")), std::nullopt);
    }

    void dates_data()
    {
        // One text is read in two ways. The screen form is cut at the first blank; the PDF form
        // becomes day/month/year if the whole text is a valid date, and otherwise stays as it
        // came.
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("pdf");
        QTest::newRow("date-time") << "2025-03-31T10:15:00"
                                   << "2025-03-31T10:15:00"
                                   << "31/03/2025";
        QTest::newRow("blank separated") << "2025-03-31 10:15:00"
                                         << "2025-03-31"
                                         << "31/03/2025";
        QTest::newRow("date only") << "2025-01-05"
                                   << "2025-01-05"
                                   << "05/01/2025";
        // The day is taken as written: the zone must not move 23:59:59 on 31 December into another
        // day.
        QTest::newRow("fraction and zone") << "2025-12-31T23:59:59.123+01:00"
                                           << "2025-12-31T23:59:59.123+01:00"
                                           << "31/12/2025";
        QTest::newRow("utc minutes") << "2025-02-28T08:00Z"
                                     << "2025-02-28T08:00Z"
                                     << "28/02/2025";
        QTest::newRow("already Italian") << "31/03/2025 10:15"
                                         << "31/03/2025"
                                         << "31/03/2025 10:15";
        // The shape is right but the day does not exist, so the text is kept and not carried over
        // into March.
        QTest::newRow("no such day") << "2025-02-30"
                                     << "2025-02-30"
                                     << "2025-02-30";
        // A valid beginning is not enough for the PDF form: " circa" leaves the whole text
        // unconverted, while the screen form just loses it.
        QTest::newRow("trailing text") << "2025-03-31T10:15:00 circa"
                                       << "2025-03-31T10:15:00"
                                       << "2025-03-31T10:15:00 circa";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void dates()
    {
        QFETCH(QString, data);
        QFETCH(QString, screen);
        QFETCH(QString, pdf);
        QCOMPARE(ReceiptPreview::screenDate(data), screen);
        QCOMPARE(ReceiptPreview::pdfDate(data), pdf);
    }

    void footerApostrophes()
    {
        // The flag selects the typographic apostrophe (U+2019) or the plain ASCII one; the rest of
        // this line is the same.
        QCOMPARE(ReceiptPreview::footer(true).at(2), QStringLiteral("in conformità all\u2019art. 2, comma 3"));
        QCOMPARE(ReceiptPreview::footer(false).at(2), QStringLiteral("in conformità all'art. 2, comma 3"));
        QCOMPARE(ReceiptPreview::footer(false).size(), 4);
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReceiptPreview)
#include "test_receipt_preview.moc"
