/*
 * Exercises the running day's takings ledger: sales and voids go in as single amounts, document
 * lines or cart contents, and the tests read back the stored totals, the stored sold items and the
 * notifier's value. The per-test data root holds the store, and the service is usually built anew
 * for a call, so results carry from call to call through the store. The notifier belongs to the
 * test object and outlives that root. Two test cases damage a stored key on disk or seed awkward
 * JSON to fix what the ledger does then, and the last ones check the pure helpers for price runs,
 * VAT keys and payment labels.
 */
#include "common/app_error.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "takings/daily_total_notifier.h"
#include "takings/transaction_service.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>

using json = nlohmann::ordered_json;
using testsupport::runTask;

// Watches every addTransaction through the day's total notifier.
struct RecordedCalls {
    // The lambda captures this, so the object has to stay where it was built while the connection
    // lives; a copy would leave the signal writing into the first one's list.
    explicit RecordedCalls(DailyTotalNotifier& notifier)
        : c(QObject::connect(&notifier, &DailyTotalNotifier::valueChanged, [this](double v) { totals << v; }))
    {
    }
    // No context object was given to connect, so Qt would not drop the connection by itself. The
    // notifier outlives this local, and without the disconnect a later signal would write into a
    // dead list.
    ~RecordedCalls() { QObject::disconnect(c); }
    // The running total after each signal, not the amount added: groups of 15 and 10 on an empty
    // day give 15 and 25.
    QList<double> totals;
    QMetaObject::Connection c;
};

// Qt Test uses one instance for the whole run, so what init() does not replace carries over from
// one test to the next.
class TestTransactionService : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDataRoot> m_root;
    // Not reset between tests, so it may still hold the last test's total. Assertions on it come
    // after a recording in the same test.
    DailyTotalNotifier m_notifier;
    // The reference belongs to the current root: fetch it again after init() or closePrefs()
    // instead of keeping it.
    PreferenceStore& prefs() { return m_root->prefs(); }
    // Returned by value and used for one call in most tests. Anything set on the service itself,
    // such as a repair listener, needs a named instance.
    TransactionService ledger() { return TransactionService(prefs(), &m_notifier); }
    // A missing key reads as an empty string, so comparing it with expected JSON fails the test
    // instead of dereferencing an empty optional.
    QString str(const char* key) { return prefs().getString(QString::fromLatin1(key)).value_or(QString()); }

    // Gross amounts are 10.00, 10.00 and 5.00. The 22% lines stand on both sides of the 10% one,
    // so grouping has to merge lines that are not neighbours: 22% makes 15.00, 10% makes 10.00,
    // together 25.00.
    static json document()
    {
        return json::parse(R"([
          {"aliquotaIVA":"22","imponibile":"8.20","importoIVA":"1.80","descrizioneProdotto":"A"},
          {"aliquotaIVA":"10","imponibile":"9.09","importoIVA":"0.91","descrizioneProdotto":"B"},
          {"aliquotaIVA":"22","imponibile":"4.10","importoIVA":"0.90","descrizioneProdotto":"C"}])");
    }

private slots:
    // Runs before every test function and again for every data row, so no row sees the takings of
    // the one before.
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    // Also runs after a failed assertion, which returns early from the test.
    void cleanup() { m_root.reset(); }

    void firstRecordingOnEmptyLedger()
    {
        QSignalSpy spy(&m_notifier, &DailyTotalNotifier::valueChanged);
        ledger().addTransaction(10.00, QStringLiteral("Contanti"), QStringLiteral("22%"));
        QCOMPARE(prefs().getDouble(QStringLiteral("daily_total")), 10.0);
        QCOMPARE(str("daily_payment_details"), QStringLiteral(R"({"Contanti":10.0})"));
        QCOMPARE(str("daily_vat_details"), QStringLiteral(R"({"22%":10.0})"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_notifier.value(), 10.0);
        const QDate d = QDate::currentDate();
        // Month and day carry no leading zeros: 5 March 2026 is stored as 2026-3-5, so an ISO date
        // string would not match.
        QCOMPARE(str("last_total_date"), QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()));
    }

    void addsToExistingEntriesInOrder()
    {
        // A stored whole number without a decimal point is rewritten as a double.
        prefs().setString(
            QStringLiteral("daily_payment_details"), QStringLiteral(R"({"Elettronico":5,"Contanti":1.5})"));
        // Matches the seeded payments, 5 + 1.5. The sale of 2.25 then gives 3.75 in cash and 8.75
        // in all, values a double holds exactly, so plain equality works.
        prefs().setDouble(QStringLiteral("daily_total"), 6.5);
        ledger().addTransaction(2.25, QStringLiteral("Contanti"), QStringLiteral("N2"));
        QCOMPARE(str("daily_payment_details"), QStringLiteral(R"({"Elettronico":5.0,"Contanti":3.75})"));
        QCOMPARE(prefs().getDouble(QStringLiteral("daily_total")), 8.75);
        const auto details = TransactionService::getDailyDetails(prefs());
        QCOMPARE(details.payments.size(), size_t(2));
        QCOMPARE(details.payments[0].first, QStringLiteral("Elettronico"));
        // No VAT details were seeded, so N2 is the sole entry even though the day already had
        // takings.
        QCOMPARE(details.vatCodes.at(0), std::make_pair(QStringLiteral("N2"), 2.25));
    }

    // A takings key damaged in the file (sqlite3 edits): its raw row is kept
    // under a backup key, the key starts afresh, and the next sale is
    // recorded in full instead of failing.
    void damagedKeyIsSetAsideAndTheSaleRecorded_data()
    {
        // key, type and value describe the damaged row as written to the database; payments and
        // vat are the JSON expected after the next sale of 1.00.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QString>("vat");
        // What the undamaged keys reach: cash 5 + 1, electronic 1 + 1, and all 8.00 at 22%.
        const QString payments = QStringLiteral(R"({"Contanti":6.0,"Elettronico":2.0})");
        const QString vat = QStringLiteral(R"({"22%":8.0})");
        // Damage stays local to its key: payments restart at the new 1.00, while the VAT details
        // still hold 7.00 and grow to 8.00.
        QTest::newRow("payments not JSON") << "daily_payment_details"
                                           << "string"
                                           << "{oops"
                                           << R"({"Contanti":1.0})" << vat;
        QTest::newRow("payment amount as text") << "daily_payment_details"
                                                << "string"
                                                << R"({"Contanti":"abc"})"
                                                << R"({"Contanti":1.0})" << vat;
        QTest::newRow("VAT details an array") << "daily_vat_details"
                                              << "string"
                                              << "[1,2]" << payments << R"({"22%":1.0})";
        // A lost total restarts from the payments that still read (7.00).
        QTest::newRow("total typed string") << "daily_total"
                                            << "string"
                                            << "7.0" << payments << vat;
        // Here the type is right and the text is not, the reverse of the row above; both have to
        // count as damage.
        QTest::newRow("total not a number") << "daily_total"
                                            << "double"
                                            << "sette" << payments << vat;
    }
    void damagedKeyIsSetAsideAndTheSaleRecorded()
    {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, payments);
        QFETCH(QString, vat);
        // 7.00 over two payments before the damage; the new sale makes 8.00.
        ledger().addTransaction(5.0, QStringLiteral("Contanti"), QStringLiteral("22%"));
        ledger().addTransaction(1.0, QStringLiteral("Elettronico"), QStringLiteral("22%"));
        ledger().addTransaction(1.0, QStringLiteral("Elettronico"), QStringLiteral("22%"));
        const QString file = PreferenceStore::defaultPath();
        // The edit goes straight to the database file, so the store is closed first and the
        // service below is built from prefs() fetched afterwards.
        m_root->closePrefs();
        QCOMPARE(
            DamageTools::sqlite(file,
                QStringLiteral("UPDATE prefs SET type = '%1', value = '%2' WHERE key = '%3'").arg(type, value, key)),
            QString());

        TransactionService service(prefs(), &m_notifier);
        QStringList notices;
        service.setRepairListener([&](const QString& text) { notices << text; });
        {
            // The caller holds the transaction, so the repair has to work inside one already open,
            // and its backup row has to be there after the commit.
            PreferenceStore::Transaction transaction(prefs());
            service.addTransaction(1.0, QStringLiteral("Contanti"), QStringLiteral("22%"));
            transaction.commit();
        }
        // A zero sale changes no amount but goes through the ledger again, so a repeated repair
        // would show up as a second backup or a second notice below.
        service.addTransaction(0.0, QStringLiteral("Contanti"), QStringLiteral("22%")); // nothing left to repair

        const auto rows = DamageTools::prefRows(file);
        QStringList backups;
        for (const QString& k : rows.keys())
            if (k.startsWith(key + QStringLiteral("_backup_")))
                backups << k;
        QCOMPARE(backups.size(), 1);
        // The backup is typed as a string whatever type the damaged row had: the row marked double
        // with the text "sette" comes back as "string|sette".
        QCOMPARE(rows.value(backups[0]), QStringLiteral("string|") + value);
        // Holds for every row. With payments or VAT damaged the stored 7.00 survives and gains
        // 1.00; with the total damaged, 5.00 + 2.00 is summed from the payments before the 1.00 is
        // added.
        QCOMPARE(rows.value(QStringLiteral("daily_total")), QStringLiteral("double|8"));
        QCOMPARE(rows.value(QStringLiteral("daily_payment_details")), QStringLiteral("string|") + payments);
        QCOMPARE(rows.value(QStringLiteral("daily_vat_details")), QStringLiteral("string|") + vat);
        QCOMPARE(m_notifier.value(), 8.0);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Incassi danneggiati")) && notices[0].contains(backups[0]),
            qPrintable(notices[0]));
    }

    // Three lines give two recordings, one per VAT key, so the totals seen are 15 and then 25, not
    // 10, 20 and 25.
    void documentGroupsByVatKeyInFirstSeenOrder()
    {
        RecordedCalls calls(m_notifier);
        ledger().processElementiContabiliAndAddTransactions(document(), QStringLiteral("Contanti"));
        QCOMPARE(calls.totals.size(), 2);
        QVERIFY(qFuzzyCompare(calls.totals[0], 15.0));
        QVERIFY(qFuzzyCompare(calls.totals[1], 25.0));
        const auto vat = TransactionService::readDetails(prefs(), QStringLiteral("daily_vat_details"));
        QCOMPARE(vat.size(), size_t(2));
        QCOMPARE(vat[0].first, QStringLiteral("22%"));
        QVERIFY(qFuzzyCompare(vat[0].second, 15.0));
        QCOMPARE(vat[1].first, QStringLiteral("10%"));
        QVERIFY(qFuzzyCompare(vat[1].second, 10.0));
    }

    // The void runs through the same groups with the sign turned. Keys that reach zero stay in the
    // details, hence two entries are still expected.
    void voidNegatesAndKeepsKeys()
    {
        ledger().processElementiContabiliAndAddTransactions(document(), QStringLiteral("Contanti"));
        RecordedCalls calls(m_notifier);
        ledger().processElementiContabiliAndAddTransactionsUndo(document(), QStringLiteral("Contanti"));
        QCOMPARE(calls.totals.size(), 2);
        QVERIFY(qAbs(calls.totals[0] - 10.0) < 1e-9); // 25 - 15
        QVERIFY(qAbs(calls.totals[1]) < 1e-9);
        const auto vat = TransactionService::readDetails(prefs(), QStringLiteral("daily_vat_details"));
        QCOMPARE(vat.size(), size_t(2));
        QVERIFY(qAbs(vat[0].second) < 1e-9 && qAbs(vat[1].second) < 1e-9);
        // A void of a sale recorded before the last close takes the total below zero.
        prefs().setDouble(QStringLiteral("daily_total"), 0.0);
        // The 25.00 is taken from a total of zero and is not clamped, so the day stands at -25.00.
        ledger().processElementiContabiliAndAddTransactionsUndo(document(), QStringLiteral("Contanti"));
        QVERIFY(qAbs(*prefs().getDouble(QStringLiteral("daily_total")) + 25.0) < 1e-9);
    }

    // A voided document hands back what was paid: for cash its rounding
    // leaves the drawer too, so the day's rounding goes down by it.
    void voidHandsBackTheCashRounding_data()
    {
        QTest::addColumn<QString>("vendita");
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("rounding");
        // The expected change is total minus cash paid: 9.39 - 9.40 = -0.01. The total has eight
        // decimals here, and the zero card entry must not turn this into a card payment.
        QTest::newRow("cash rounded up") << R"([{"tipo":"PC","importo":"9.40"},{"tipo":"PE","importo":"0.00"}])"
                                         << "9.39000000" << -0.01;
        // Paid 0.02 less than the total, so the void moves the rounding up: 5.72 - 5.70 = +0.02.
        QTest::newRow("cash rounded down") << R"([{"tipo":"PC","importo":"5.70"}])"
                                           << "5.72" << 0.02;
        // The leading cash entry is zero, so the card decides, and card payments carry no
        // rounding.
        QTest::newRow("card first") << R"([{"tipo":"PC","importo":"0.00"},{"tipo":"PE","importo":"9.39"}])"
                                    << "9.39" << 0.0;
        // With no readable total there is nothing to compare with, so the rounding stays put;
        // reading it as zero would have booked -9.40.
        QTest::newRow("total unreadable") << R"([{"tipo":"PC","importo":"9.40"}])"
                                          << "n/a" << 0.0;
    }
    void voidHandsBackTheCashRounding()
    {
        QFETCH(QString, vendita);
        QFETCH(QString, total);
        QFETCH(double, rounding);
        json document = json::object();
        // The lines add up to 25.00 and do not match the totals in the rows; the expected rounding
        // comes from vendita and ammontareComplessivo alone.
        document["documentoCommerciale"] = {{"elementiContabili", TestTransactionService::document()},
            {"vendita", json::parse(vendita.toStdString())}, {"ammontareComplessivo", total.toStdString()}};
        ledger().undoReceipt(document);
        QVERIFY2(qAbs(prefs().getDouble(QStringLiteral("daily_cash_rounding")).value_or(0.0) - rounding) < 1e-9,
            qPrintable(QString::number(prefs().getDouble(QStringLiteral("daily_cash_rounding")).value_or(0.0))));
    }

    void unparsableLineAmountCountsAsZero()
    {
        // The unreadable "x" counts as zero while the numeric 0.5 beside it is still added. The
        // second line has no amounts at all, yet its rate gets a key.
        ledger().processElementiContabiliAndAddTransactions(
            json::parse(R"([{"aliquotaIVA":"4","imponibile":"x","importoIVA":0.5},{"aliquotaIVA":"5"}])"),
            QStringLiteral("Ticket"));
        QCOMPARE(str("daily_vat_details"), QStringLiteral(R"({"4%":0.5,"5%":0.0})"));
    }

    void rtSaleRecordsSoldItems()
    {
        // Each product maps to one price per unit, so the quantity is the length of the list. Pane
        // has no VAT entry below and falls back to 22%; Vuoto has no units.
        Bucket bucket = {{QStringLiteral("Caffè"), {1.20, 1.20, 1.20}}, {QStringLiteral("Pane"), {2.0}},
            {QStringLiteral("Libro"), {10.0, 12.0}}, {QStringLiteral("Vuoto"), {}}};
        QHash<QString, QString> vat = {{QStringLiteral("Caffè"), QStringLiteral("10%")},
            {QStringLiteral("Libro"), QStringLiteral("N4 Esenti")}, {QStringLiteral("Vuoto"), QStringLiteral("22%")}};
        prefs().setStringList(QStringLiteral("dailySales"), {QStringLiteral("earlier")});
        ledger().processBucketAndAddTransactions(bucket, QStringLiteral("Contanti"), vat);

        // A line whose units were sold at different prices gives one sold
        // item per run of equal prices, so it is counted at what was paid.
        const QStringList sales = *prefs().getStringList(QStringLiteral("dailySales"));
        // The earlier entry is kept and five are appended: one each for Caffè, Pane and Vuoto, two
        // for Libro.
        QCOMPARE(sales.size(), 6);
        QCOMPARE(sales[0], QStringLiteral("earlier"));
        QCOMPARE(sales[1], QStringLiteral(R"({"name":"Caffè","quantity":3,"unitPrice":1.2,"vatCode":"10%"})"));
        QCOMPARE(sales[2], QStringLiteral(R"({"name":"Pane","quantity":1,"unitPrice":2.0,"vatCode":"22%"})"));
        QCOMPARE(SoldItem::fromJson(json::parse(sales[3].toStdString())),
            (SoldItem{QStringLiteral("Libro"), 1, 10.0, QStringLiteral("N4")}));
        QCOMPARE(SoldItem::fromJson(json::parse(sales[4].toStdString())),
            (SoldItem{QStringLiteral("Libro"), 1, 12.0, QStringLiteral("N4")}));
        QCOMPARE(sales[5], QStringLiteral(R"({"name":"Vuoto","quantity":0,"unitPrice":0.0,"vatCode":"22%"})"));

        const auto vatDetails = TransactionService::readDetails(prefs(), QStringLiteral("daily_vat_details"));
        QCOMPARE(vatDetails.size(), size_t(3));
        QCOMPARE(vatDetails[0].first, QStringLiteral("10%"));
        QVERIFY(qFuzzyCompare(vatDetails[0].second, 3 * 1.20));
        // Pane's 2.00 and Vuoto's 0.00 share this key, so the empty line leaves the sum alone.
        QCOMPARE(vatDetails[1], std::make_pair(QStringLiteral("22%"), 2.0));
        QCOMPARE(vatDetails[2], std::make_pair(QStringLiteral("N4"), 22.0)); // 10.00 + 12.00
    }

    void priceRuns_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<PriceRun>>("runs");
        // A run is a count and then the unit price, so two units at 1.20 make {2, 1.2}.
        QTest::newRow("one price") << QList<double>{1.2, 1.2} << QList<PriceRun>{{2, 1.2}};
        QTest::newRow("two runs") << QList<double>{1.5, 2.0} << QList<PriceRun>{{1, 1.5}, {1, 2.0}};
        // Runs follow cart order: a price seen again later is its own run.
        QTest::newRow("back again") << QList<double>{1.0, 1.0, 2.0, 1.0}
                                    << QList<PriceRun>{{2, 1.0}, {1, 2.0}, {1, 1.0}};
        // An empty list gives one zero run, not none, which agrees with Vuoto's sold item of
        // quantity 0 above.
        QTest::newRow("no units") << QList<double>{} << QList<PriceRun>{{0, 0.0}};
    }
    void priceRuns()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<PriceRun>, runs);
        // The leading :: is needed because this test method has the same name as the free function
        // and would hide it.
        QCOMPARE(::priceRuns(prices), runs);
    }

    // A decimal rate sold through the RT printer and through the portal
    // lands under one key with its decimals, apart from the whole rate.
    void decimalRatesKeepTheirKey()
    {
        // Cart prices already include the tax, while the document lines below are summed from net
        // and tax: 10.765 + 10.765 = 21.53 and 6.40 + 1.064 = 7.464.
        ledger().processBucketAndAddTransactions(
            {{QStringLiteral("Libro"), {10.765}}, {QStringLiteral("Rivista"), {6.4}}, {QStringLiteral("Pane"), {6.0}}},
            QStringLiteral("Contanti"),
            {{QStringLiteral("Libro"), QStringLiteral("7.65%")}, {QStringLiteral("Rivista"), QStringLiteral("6.4%")},
                {QStringLiteral("Pane"), QStringLiteral("6%")}});
        ledger().processElementiContabiliAndAddTransactions(
            json::parse(R"([{"aliquotaIVA":"7.65","imponibile":"10.00","importoIVA":"0.765"},
                            {"aliquotaIVA":"6.4","imponibile":"1.00","importoIVA":"0.064"}])"),
            QStringLiteral("Elettronico"));
        const auto vat = TransactionService::readDetails(prefs(), QStringLiteral("daily_vat_details"));
        QCOMPARE(vat.size(), size_t(3));
        QCOMPARE(vat[0].first, QStringLiteral("7.65%"));
        QVERIFY(qAbs(vat[0].second - 21.53) < 1e-9);
        QCOMPARE(vat[1].first, QStringLiteral("6.4%"));
        QVERIFY(qAbs(vat[1].second - 7.464) < 1e-9);
        QCOMPARE(vat[2], std::make_pair(QStringLiteral("6%"), 6.0));
    }

    void rtVatKey_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("rate") << QStringLiteral("22%") << QStringLiteral("22%");
        // The wording after the code is dropped, so the same nature with another description falls
        // under one key.
        QTest::newRow("nature") << QStringLiteral("N2 Non soggette") << QStringLiteral("N2");
        // Decimal rates keep their decimals: 6.4% and 6% are different taxes.
        QTest::newRow("decimal rate") << QStringLiteral("6.4%") << QStringLiteral("6.4%");
        QTest::newRow("two decimals") << QStringLiteral("7.65% ridotta") << QStringLiteral("7.65%");
        // No percent sign is added, so this key is "6" and stays apart from "6%".
        QTest::newRow("whole rate without sign") << QStringLiteral("Aliquota 6") << QStringLiteral("6");
        // With no digits to pick out, the whole text becomes the key.
        QTest::newRow("no digits") << QStringLiteral("Esente") << QStringLiteral("Esente");
    }
    void rtVatKey()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QCOMPARE(TransactionService::rtVatKey(code), key);
    }

    void soldItemRejectsWrongTypes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("missing vatCode") << QStringLiteral(R"({"name":"a","quantity":1,"unitPrice":1.0})");
        // A fractional quantity is refused, not cut down to 1.
        QTest::newRow("quantity double") << QStringLiteral(
            R"({"name":"a","quantity":1.5,"unitPrice":1.0,"vatCode":"22%"})");
        QTest::newRow("price text") << QStringLiteral(R"({"name":"a","quantity":1,"unitPrice":"1","vatCode":"22%"})");
    }
    void soldItemRejectsWrongTypes()
    {
        QFETCH(QString, text);
        // The texts are valid JSON, so parsing succeeds and the AppError has to come from the
        // checks in fromJson.
        QVERIFY_THROWS_EXCEPTION(AppError, SoldItem::fromJson(json::parse(text.toStdString())));
    }

    void paymentLabels_data()
    {
        QTest::addColumn<QString>("vendita");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // Neither order nor size decides: cash comes first and is larger, yet the card code is
        // returned.
        QTest::newRow("card wins over cash") << R"([{"tipo":"PC","importo":"5.00"},{"tipo":"PE","importo":"3.00"}])"
                                             << "PE"
                                             << "Elettronico";
        // A zero amount does not count as used, so the card's priority does not apply.
        QTest::newRow("zero card skipped") << R"([{"tipo":"PE","importo":"0.00"},{"tipo":"PC","importo":"5"}])"
                                           << "PC"
                                           << "Contanti";
        // The amount is a JSON number here and text in the other rows; both forms must be read.
        QTest::newRow("ticket") << R"([{"tipo":"TR","importo":2.5}])"
                                << "TR"
                                << "Ticket";
        QTest::newRow("health") << R"([{"tipo":"NR_PS","importo":"1"}])"
                                << "NR_PS"
                                << "Prestazioni Sanitarie";
        // An unreadable amount counts like zero, so no entry qualifies and the fallback code comes
        // out.
        QTest::newRow("nothing") << R"([{"tipo":"PC","importo":"abc"}])"
                                 << "Sconosciuto"
                                 << "Tipo di pagamento sconosciuto";
    }
    void paymentLabels()
    {
        QFETCH(QString, vendita);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(determinaDescrizionePagamento(json::parse(vendita.toStdString())), code);
        // The label is looked up from the expected code, so each function is checked on its own.
        QCOMPARE(descrizioneTipoPagamento(code), label);
    }
};

// Runs the tests under a QCoreApplication, with an event loop but no display. The .moc include has
// to follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTransactionService)
#include "test_transaction_service.moc"
