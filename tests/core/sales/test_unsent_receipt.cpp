#include "common/app_error.h"
#include "sales/unsent_queue.h"
#include "sales/unsent_receipt.h"
#include "storage/preference_store.h"
#include "support/test_env.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestUnsentReceipt : public QObject
{
    Q_OBJECT

private slots:
    void jsonHasTheStoredShape()
    {
        using namespace std::chrono;
        const auto when = system_clock::time_point(milliseconds(1741180029123)) + microseconds(456);
        const auto r = UnsentReceipt::create(
            {{QStringLiteral("Acqua"), {1.0, 1.0}}}, QStringLiteral("Contanti"), std::nullopt, when);
        const Json json = r.toJson();
        QCOMPARE(QString::fromStdString(json.dump()),
            QStringLiteral(
                R"({"id":"1741180029123","timestamp":"%1","cartItems":[{"name":"Acqua","prices":[1.0,1.0]}],)"
                R"("paymentMethod":"Contanti"})")
                .arg(r.isoTimestamp()));
        QVERIFY(r.isoTimestamp().endsWith(QStringLiteral(".123456")));
        QCOMPARE(r.total(), 2.0);
        const auto back = UnsentReceipt::fromJson(json);
        QCOMPARE(back.isoTimestamp(), r.isoTimestamp());
        QCOMPARE(back.cartItems, r.cartItems);
        QVERIFY(!back.vatCodes);
    }

    void readsOlderAndNewerEntries()
    {
        const auto old = UnsentReceipt::fromJson(Json::parse(
            R"({"id":"1","timestamp":"2025-03-05T14:07:09.123","cartItems":[{"name":"Acqua","prices":[1.5]}]})"));
        QCOMPARE(old.paymentMethod, QStringLiteral("Contanti"));
        QCOMPARE(old.displayTimestamp(), QStringLiteral("2025-03-05 14:07:09.123"));
        QVERIFY(!old.vatCodes);

        const auto withCodes = UnsentReceipt::fromJson(
            Json::parse(R"({"id":"2","timestamp":"2025-03-05T14:07:09","cartItems":[{"name":"Caffè","prices":[1.2]}],)"
                        R"("paymentMethod":"Ticket","vatCodes":{"Caffè":"10%"}})"));
        QCOMPARE(withCodes.vatCodes->value(QStringLiteral("Caffè")), QStringLiteral("10%"));
        QCOMPARE(QString::fromStdString(withCodes.toJson()["vatCodes"].dump()), QStringLiteral(R"({"Caffè":"10%"})"));
        QCOMPARE(withCodes.displayTimestamp(), QStringLiteral("2025-03-05 14:07:09.000"));
    }

    // A sale posted once without an answer keeps the time of that post, so
    // the walk asks the portal before sending it again; entries without it
    // keep their stored text unchanged.
    void postedAtIsKeptAndOptional()
    {
        const QString plain = QStringLiteral(R"({"id":"2","timestamp":"2025-03-05T14:07:09.000","cartItems":)"
                                             R"([{"name":"Caffè","prices":[1.2]}],"paymentMethod":"Ticket"})");
        const auto unposted = UnsentReceipt::fromJson(Json::parse(plain.toStdString()));
        QVERIFY(!unposted.postedAt);
        QCOMPARE(QString::fromStdString(unposted.toJson().dump()), plain);

        auto posted = unposted;
        posted.postedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 8, 1, 250));
        const QString text = QString::fromStdString(posted.toJson().dump());
        QCOMPARE(text, plain.chopped(1) + QStringLiteral(R"(,"postedAt":"2025-03-05T14:08:01.250"})"));
        const auto back = UnsentReceipt::fromJson(Json::parse(text.toStdString()));
        QCOMPARE(back.postedAt, posted.postedAt);

        // An unreadable time still marks the entry as posted.
        Json bad = Json::parse(plain.toStdString());
        bad["postedAt"] = "ieri";
        QCOMPARE(UnsentReceipt::fromJson(bad).postedAt, std::optional<QDateTime>(unposted.timestamp));
    }

    void badEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("numeric id") << R"({"id":1,"timestamp":"2025-03-05T14:07:09","cartItems":[]})";
        QTest::newRow("no timestamp") << R"({"id":"1","cartItems":[]})";
        QTest::newRow("bad timestamp") << R"({"id":"1","timestamp":"05/03/2025","cartItems":[]})";
        QTest::newRow("no lines") << R"({"id":"1","timestamp":"2025-03-05T14:07:09"})";
    }
    void badEntriesAreRefused()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(AppError, UnsentReceipt::fromJson(Json::parse(json.toStdString())));
    }

    void paymentCodes_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("code");
        QTest::newRow("cash") << "Contanti"
                              << "PC";
        QTest::newRow("card, any case") << "ELETTRONICO"
                                        << "PE";
        QTest::newRow("ticket") << "Ticket"
                                << "TR";
        QTest::newRow("other") << "Assegno"
                               << "UNKNOWN";
    }
    void paymentCodes()
    {
        QFETCH(QString, label);
        QFETCH(QString, code);
        QCOMPARE(paymentCodeForLabel(label), code);
    }

    // Sales queued in the same millisecond share their id and stay apart; an
    // entry that does not read is kept in the store, untouched.
    void queueKeepsEveryEntry()
    {
        TestDataRoot root;
        const QString bad = QStringLiteral(R"({"id":"0","timestamp":"ieri","cartItems":[]})");
        PreferenceStore::instance().setStringList(QStringLiteral("unsent_receipts"), {bad});
        UnsentQueue queue(PreferenceStore::instance());
        queue.loadUnsentReceiptsFromPrefs();
        QCOMPARE(queue.size(), 0);

        const auto when = std::chrono::system_clock::now();
        for (const char* item : {"Acqua", "Caffè"})
            queue.append(UnsentReceipt::create(
                {{QString::fromUtf8(item), {1.0}}}, QStringLiteral("Contanti"), std::nullopt, when));
        queue.saveUnsentReceiptsToPrefs();
        queue.loadUnsentReceiptsFromPrefs();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.receipts()[0].id, queue.receipts()[1].id);
        const QStringList stored = PreferenceStore::instance().getStringList(QStringLiteral("unsent_receipts")).value();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0], bad);

        PreferenceStore::instance().remove(QStringLiteral("unsent_receipts"));
        queue.loadUnsentReceiptsFromPrefs();
        QCOMPARE(queue.size(), 0);
    }

    // What a queued sale is sent with: one line per name (the later prices
    // win), and each line's VAT code from the entry, else the catalogue's
    // current one, else 22 %.
    void sendingLinesAndCodes_data()
    {
        using Codes = QHash<QString, QString>;
        QTest::addColumn<bool>("queuedWithCodes");
        QTest::addColumn<Codes>("queued");
        QTest::addColumn<Codes>("catalogue");
        QTest::addColumn<Codes>("expected");
        const Codes catalogue{{QStringLiteral("Acqua"), QStringLiteral("10%")}};
        QTest::newRow("queued codes win")
            << true << Codes{{QStringLiteral("Acqua"), QStringLiteral("N2")}} << catalogue
            << Codes{{QStringLiteral("Acqua"), QStringLiteral("N2")}, {QStringLiteral("Caffè"), QStringLiteral("22%")}};
        QTest::newRow("old entry takes the catalogue's") << false << Codes{} << catalogue
                                                         << Codes{{QStringLiteral("Acqua"), QStringLiteral("10%")},
                                                                {QStringLiteral("Caffè"), QStringLiteral("22%")}};
        QTest::newRow("entry without a line's code falls back")
            << true << Codes{{QStringLiteral("Caffè"), QStringLiteral("4%")}} << catalogue
            << Codes{{QStringLiteral("Acqua"), QStringLiteral("10%")}, {QStringLiteral("Caffè"), QStringLiteral("4%")}};
    }
    void sendingLinesAndCodes()
    {
        using Codes = QHash<QString, QString>;
        QFETCH(bool, queuedWithCodes);
        QFETCH(Codes, queued);
        QFETCH(Codes, catalogue);
        QFETCH(Codes, expected);
        const UnsentReceipt receipt = UnsentReceipt::create(
            {{QStringLiteral("Acqua"), {1.0}}, {QStringLiteral("Caffè"), {1.2}}, {QStringLiteral("Acqua"), {2.0, 2.0}}},
            QStringLiteral("Contanti"), queuedWithCodes ? std::optional<Codes>(queued) : std::nullopt);
        const QList<CartItemModel> lines = receipt.linesToSend();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], (CartItemModel{QStringLiteral("Acqua"), {2.0, 2.0}}));
        QCOMPARE(lines[1], (CartItemModel{QStringLiteral("Caffè"), {1.2}}));
        QCOMPARE(receipt.vatCodesToSend(catalogue), expected);
        QCOMPARE(receipt.total(), 1.0 + 1.2 + 4.0);
    }
};

QTEST_GUILESS_MAIN(TestUnsentReceipt)
#include "test_unsent_receipt.moc"
