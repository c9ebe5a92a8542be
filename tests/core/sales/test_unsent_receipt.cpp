#include "common/app_error.h"
#include "sales/unsent_queue.h"
#include "sales/unsent_receipt.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/test_env.h"

#include <QTemporaryDir>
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
        root.prefs().setStringList(QStringLiteral("unsent_receipts"), {bad});
        UnsentQueue queue(root.prefs());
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
        const QStringList stored = root.prefs().getStringList(QStringLiteral("unsent_receipts")).value();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0], bad);

        root.prefs().remove(QStringLiteral("unsent_receipts"));
        queue.loadUnsentReceiptsFromPrefs();
        QCOMPARE(queue.size(), 0);
    }

    // A queue row damaged by hand (sqlite3 edits of the file): the entries
    // that read are shown, the ones that do not are written back exactly as
    // found on every save, and a new sale never overwrites the others.
    void damagedQueueRowKeepsEveryEntry_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("elements"); // %1, %2: two good entries
        QTest::addColumn<QStringList>("keptAsFound"); // the unreadable elements, as JSON
        QTest::newRow("a number among texts") << "stringList"
                                              << "[%1,42,%2]" << QStringList{"42"};
        QTest::newRow("an object, a null") << "stringList"
                                           << R"([{"id":"9"},%1,null,%2])" << QStringList{R"({"id":"9"})", "null"};
        QTest::newRow("the row typed string") << "string"
                                              << "[%1,%2]" << QStringList{};
        QTest::newRow("typed string, with a number") << "string"
                                                     << "[%1,%2,7]" << QStringList{"7"};
    }
    void damagedQueueRowKeepsEveryEntry()
    {
        QFETCH(QString, type);
        QFETCH(QString, elements);
        QFETCH(QStringList, keptAsFound);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.sqlite"));
        const auto entry = [](const char* item) {
            const auto when = std::chrono::system_clock::now();
            return UnsentReceipt::create(
                {{QString::fromUtf8(item), {1.0}}}, QStringLiteral("Contanti"), std::nullopt, when);
        };
        const auto quoted
            = [](const UnsentReceipt& r) { return QString::fromStdString(Json(r.toJson().dump()).dump()); };
        PreferenceStore(file).setString(QStringLiteral("other"), QStringLiteral("x"));
        const QString value = elements.arg(quoted(entry("Acqua")), quoted(entry("Caffè")));
        QCOMPARE(DamageTools::sqlite(file,
                     QStringLiteral("INSERT INTO prefs VALUES('unsent_receipts', '%1', '%2')")
                         .arg(type, QString(value).replace('\'', QLatin1String("''")))),
            QString());

        PreferenceStore store(file);
        UnsentQueue queue(store);
        queue.loadUnsentReceiptsFromPrefs();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.receipts()[0].cartItems[0].name, QStringLiteral("Acqua"));
        QCOMPARE(queue.unreadableCount(), keptAsFound.size());

        queue.append(entry("Panino"));
        queue.saveUnsentReceiptsToPrefs();
        const Json stored = Json::parse(
            DamageTools::prefRows(file).value(QStringLiteral("unsent_receipts")).section('|', 1).toStdString());
        QVERIFY(stored.is_array());
        QCOMPARE(int(stored.size()), keptAsFound.size() + 3);
        for (int i = 0; i < keptAsFound.size(); ++i)
            QCOMPARE(QString::fromStdString(stored[i].dump()), keptAsFound[i]);

        // A restart reads the same three sales and the same unreadable elements.
        PreferenceStore reopened(file);
        UnsentQueue again(reopened);
        again.loadUnsentReceiptsFromPrefs();
        QCOMPARE(again.size(), 3);
        QCOMPARE(again.receipts()[2].cartItems[0].name, QStringLiteral("Panino"));
        QCOMPARE(again.unreadableCount(), keptAsFound.size());
        QCOMPARE(DamageTools::prefRows(file).value(QStringLiteral("other")), QStringLiteral("string|x"));
    }

    // A row that is no list at all starts the queue empty, its value kept
    // under a backup key in the same transaction.
    void queueRowThatIsNoListIsSetAside()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.sqlite"));
        PreferenceStore(file).setString(QStringLiteral("other"), QStringLiteral("x"));
        QCOMPARE(DamageTools::sqlite(
                     file, QStringLiteral("INSERT INTO prefs VALUES('unsent_receipts', 'string', '{rotto')")),
            QString());
        {
            PreferenceStore store(file);
            UnsentQueue queue(store);
            queue.loadUnsentReceiptsFromPrefs();
            QCOMPARE(queue.size(), 0);
        }
        const auto rows = DamageTools::prefRows(file);
        QCOMPARE(rows.value(QStringLiteral("unsent_receipts")), QStringLiteral("stringList|[]"));
        QStringList backups;
        for (const QString& key : rows.keys())
            if (key.startsWith(QStringLiteral("unsent_receipts_backup_")))
                backups << key;
        QCOMPARE(backups.size(), 1);
        QCOMPARE(rows.value(backups[0]), QStringLiteral("string|{rotto"));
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
