/*
 * Checks what happens to stored preferences and secrets when the program starts.
 * handleStorageOnNewInstall decides whether leftover secrets are wiped, which it reports as true,
 * or kept, with the launch flag repaired where needed; checkForYearlyReset archives the old year
 * and clears the daily ledger. Each test seeds the stores of its own TestDataRoot, runs one or
 * both calls, then compares the stored rows, the secrets or the error log. Coroutines go through
 * runTask, so the checks after them see finished work. The damaged-flag test also closes the store
 * and edits its file directly, so the order of closing and reopening matters there.
 */
#include "storage/error_log.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "storage/startup_maintenance.h"
#include "support/damage_tools.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "takings/yearly_reset.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestStartupMaintenance : public QObject
{
    Q_OBJECT
private slots:
    // A new install (nothing stored but, at most, the flag; no credentials):
    // company details left in the keychain by an earlier install go.
    void firstStartWipesLeftoverSecrets_data()
    {
        // Both rows must count as a new install: a stored flag of true, with nothing beside it, is
        // treated like no flag.
        QTest::addColumn<bool>("flagTrue");
        QTest::newRow("no flag") << false;
        QTest::newRow("flag true") << true;
    }
    void firstStartWipesLeftoverSecrets()
    {
        QFETCH(bool, flagTrue);
        TestDataRoot root;
        auto& prefs = root.prefs();
        auto& secure = root.secure();
        if (flagTrue)
            prefs.setBool(QStringLiteral("first_launch"), true);
        // Only secrets are seeded from here on. One more preference would make this a shop with
        // data, the "true with data" case further down, where nothing may be wiped.
        testsupport::runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Vecchio")));
        testsupport::runTask(secure.write(QStringLiteral("indirizzo"), QStringLiteral("Via Roma 1")));
        testsupport::runTask(secure.write(QStringLiteral("shopServerPassword"), QStringLiteral("5e3a9c")));

        // The wipe has to run while the store holds at most the flag; the yearly check then adds
        // last_summary_year.
        QVERIFY(testsupport::runTask(handleStorageOnNewInstall(prefs, secure)));
        checkForYearlyReset(prefs, 2026);

        QVERIFY(root.secrets()->values().isEmpty());
        // The full key list shows that with no stored year the yearly check only records 2026 and
        // writes no archive or total.
        QCOMPARE(prefs.keys(), (QStringList{QStringLiteral("first_launch"), QStringLiteral("last_summary_year")}));
        QCOMPARE(prefs.getBool(QStringLiteral("first_launch")), std::optional<bool>(false));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
        // A missing flag is logged only when there is something to lose; here it is normal, so the
        // log must stay empty.
        QVERIFY(readTextFile(errorLogPath()).isEmpty());
    }

    void laterStartsChangeNothing()
    {
        TestDataRoot root;
        auto& prefs = root.prefs();
        auto& secure = root.secure();
        prefs.setBool(QStringLiteral("first_launch"), false);
        prefs.setString(QStringLiteral("categories"), QStringLiteral("[\"Bar\"]"));
        testsupport::runTask(secure.write(QStringLiteral("password"), QStringLiteral("kept")));

        // False means that this was not taken for a new install, so the secret and the categories
        // must both survive.
        QVERIFY(!testsupport::runTask(handleStorageOnNewInstall(prefs, secure)));

        QCOMPARE(root.secrets()->values().value(QStringLiteral("password")), QStringLiteral("kept"));
        QCOMPARE(prefs.getString(QStringLiteral("categories")), std::optional<QString>(QStringLiteral("[\"Bar\"]")));
    }

    // The flag row damaged on disk (sqlite3 edits of the real file, or the
    // file emptied) in a shop that has data or credentials: every other row
    // and every secret stays, the flag is repaired, the bad row is logged.
    void damagedFlagWipesNothing_data()
    {
        // The edit is applied to the closed file; the logged text is the part of the log entry
        // that names the cause, so each kind of damage must be told apart.
        QTest::addColumn<QString>("edit"); // SQL for sqlite3, or "empty file"
        QTest::addColumn<QString>("logged");
        QTest::newRow("TRUE in a bool row") << "UPDATE prefs SET value = 'TRUE' WHERE key = 'first_launch'"
                                            << "valore \"TRUE\"";
        QTest::newRow("typed string") << "UPDATE prefs SET type = 'string' WHERE key = 'first_launch'"
                                      << "tipo \"string\"";
        // The value 0 could pass for false, but the row's type is wrong, and the type is what the
        // log must name.
        QTest::newRow("typed int") << "UPDATE prefs SET type = 'int', value = '0' WHERE key = 'first_launch'"
                                   << "tipo \"int\"";
        QTest::newRow("unknown type") << "UPDATE prefs SET type = 'boolean' WHERE key = 'first_launch'"
                                      << "tipo \"boolean\"";
        QTest::newRow("row missing") << "DELETE FROM prefs WHERE key = 'first_launch'"
                                     << "assente";
        // This row is well formed, yet it contradicts the other stored rows. The data outweighs
        // the flag, which goes back to false.
        QTest::newRow("true with data") << "UPDATE prefs SET value = 'true' WHERE key = 'first_launch'"
                                        << "valore \"true\"";
        // Every preference is gone here, so only the credentials in the secure store still show
        // that the shop was in use.
        QTest::newRow("prefs.sqlite of 0 bytes") << "empty file"
                                                 << "assente";
    }
    void damagedFlagWipesNothing()
    {
        QFETCH(QString, edit);
        QFETCH(QString, logged);
        TestDataRoot root;
        const QString file = PreferenceStore::defaultPath();
        {
            auto& prefs = root.prefs();
            prefs.setBool(QStringLiteral("first_launch"), false);
            prefs.setDouble(QStringLiteral("daily_total"), 42.5);
            prefs.setStringList(QStringLiteral("unsent_receipts"), {QStringLiteral("{\"totale\":3.0}")});
            prefs.setString(QStringLiteral("itemPrices"), QStringLiteral("{\"Acqua\":1.0}"));
            prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("192.168.1.50"));
            prefs.setBool(QStringLiteral("usaRT"), true);
        }
        auto& secure = root.secure();
        testsupport::runTask(secure.write(QStringLiteral("password"), QStringLiteral("segreta")));
        testsupport::runTask(secure.write(QStringLiteral("codicePin"), QStringLiteral("1234")));
        testsupport::runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Centrale")));
        // A copy taken before the damage, to compare with the secrets after the start.
        const auto secretsBefore = root.secrets()->values();
        // The store is closed before its file is edited or truncated, so that the next
        // root.prefs() opens the file anew and meets the damage as a real start would.
        root.closePrefs();

        if (edit == QLatin1String("empty file"))
            QVERIFY(QFile::resize(file, 0));
        else
            QCOMPARE(DamageTools::sqlite(file, edit), QString());
        // sqlite3 would see no table at all in the emptied file.
        auto before = QFileInfo(file).size() == 0 ? QMap<QString, QString>() : DamageTools::prefRows(file);
        // The flag is the one row allowed to change, so it is left out here and checked by itself
        // below. For the emptied file this map is empty, and the start may then add nothing but
        // the flag.
        before.remove(QStringLiteral("first_launch"));

        auto& prefs = root.prefs();
        QVERIFY(!testsupport::runTask(handleStorageOnNewInstall(prefs, secure)));
        root.closePrefs();

        auto after = DamageTools::prefRows(file);
        // take() returns the row as type and value and also removes it, which leaves the rest to
        // be compared with the earlier rows. A flag typed as string must get its type back too,
        // not just its value.
        QCOMPARE(after.take(QStringLiteral("first_launch")), QStringLiteral("bool|false"));
        QCOMPARE(after, before);
        QCOMPARE(root.secrets()->values(), secretsBefore);
        const QString log = readTextFile(errorLogPath());
        QVERIFY2(log.contains(QLatin1String("first_launch")) && log.contains(logged), qPrintable(log));
        // The next start sees a sound flag and says nothing more.
        const QString logBefore = log;
        // The store is reopened, so this start reads the repaired flag from the file. Comparing
        // the whole log catches any added line.
        testsupport::runTask(handleStorageOnNewInstall(root.prefs(), secure));
        QCOMPARE(readTextFile(errorLogPath()), logBefore);
    }

    void yearlyArchive_data()
    {
        QTest::addColumn<bool>("withSummaries");
        QTest::addColumn<bool>("withLedger");
        QTest::newRow("with closed days") << true << false;
        QTest::newRow("without daily_summaries") << false << false;
        QTest::newRow("closed days and an unclosed last day") << true << true;
        QTest::newRow("only an unclosed last day") << false << true;
    }
    void yearlyArchive()
    {
        QFETCH(bool, withSummaries);
        QFETCH(bool, withLedger);
        TestDataRoot root;
        auto& prefs = root.prefs();
        const QString summaries
            = QStringLiteral("{\"2025-12-30\":{\"totale\":400.0},\"2025-12-31\":{\"totale\":434.5}}");
        prefs.setInt(QStringLiteral("last_summary_year"), 2025);
        if (withSummaries)
            prefs.setString(QStringLiteral("daily_summaries"), summaries);
        // The sum of the two closed days, 400.0 + 434.5. It is set in every case, so the
        // cumulative total is archived even when there are no summaries.
        prefs.setDouble(QStringLiteral("corrispettivo_cumulativo"), 834.50);
        if (withLedger) {
            prefs.setString(QStringLiteral("daily_payment_details"), QStringLiteral("{\"Contanti\":10.0}"));
            prefs.setString(QStringLiteral("daily_vat_details"), QStringLiteral("{\"22%\":10.0}"));
            prefs.setDouble(QStringLiteral("daily_total"), 10.0);
            prefs.setStringList(QStringLiteral("dailySales"), {QStringLiteral("x")});
        }
        // The date lies in the stored year, so the open ledger is filed under this very day, which
        // already has an entry when withSummaries is set.
        prefs.setString(QStringLiteral("last_total_date"), QStringLiteral("2025-12-31"));

        checkForYearlyReset(prefs, 2026);

        // The unclosed last day is closed into the old year before the reset,
        // as a close on that day would have done.
        const QString closedDay
            = QStringLiteral(R"("2025-12-31":{"payments":{"Contanti":10.0},"vatCodes":{"22%":10.0},"total":10.0)");
        // closedDay stops before its closing brace, so the expected text can either end there or
        // go on with the "totale" that the day already had. Merging must keep that older field and
        // leave 30 December as it was.
        QString archived;
        if (withSummaries && withLedger)
            archived = QStringLiteral(R"({"2025-12-30":{"totale":400.0},)") + closedDay
                + QStringLiteral(R"(,"totale":434.5}})");
        else if (withLedger)
            archived = QLatin1Char('{') + closedDay + QStringLiteral("}}");
        else if (withSummaries)
            archived = summaries;
        // With neither summaries nor a ledger, no archive key may appear, not even an empty one.
        if (archived.isEmpty())
            QVERIFY(!prefs.contains(QStringLiteral("archive_2025_daily_summaries")));
        else
            QCOMPARE(prefs.getString(QStringLiteral("archive_2025_daily_summaries")), std::optional<QString>(archived));
        // Closing the open day adds its 10.0 to the running total: 834.50 + 10.0 = 844.50.
        // Optionals are compared with ==, without the tolerance QCOMPARE gives plain doubles, and
        // these values are exact in binary.
        const double cumulative = withLedger ? 844.50 : 834.50;
        QCOMPARE(prefs.getDouble(QStringLiteral("archive_2025_cumulativo")), std::optional<double>(cumulative));
        QVERIFY(!prefs.contains(QStringLiteral("daily_summaries")));
        QVERIFY(!prefs.contains(QStringLiteral("daily_payment_details")));
        QVERIFY(!prefs.contains(QStringLiteral("daily_vat_details")));
        QVERIFY(!prefs.contains(QStringLiteral("dailySales")));
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(0.0));
        // The cumulative total carries on into the new year, unlike daily_total, which returns to
        // zero.
        QCOMPARE(prefs.getDouble(QStringLiteral("corrispettivo_cumulativo")), std::optional<double>(cumulative));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
        QCOMPARE(
            prefs.getString(QStringLiteral("last_total_date")), std::optional<QString>(QStringLiteral("2025-12-31")));
    }

    // An unclosed ledger last touched in another year is filed under the old
    // year's 31 December; a damaged one does not stop the start.
    void yearEndDayFallsBackToLastDecember()
    {
        TestDataRoot root;
        auto& prefs = root.prefs();
        prefs.setInt(QStringLiteral("last_summary_year"), 2024);
        prefs.setDouble(QStringLiteral("daily_total"), 5.0);
        prefs.setString(QStringLiteral("daily_payment_details"), QStringLiteral("{\"Contanti\":5.0}"));
        // The stored year is 2024 but this date is in 2026, so it cannot name the day to close and
        // 2024-12-31 is used instead.
        prefs.setString(QStringLiteral("last_total_date"), QStringLiteral("2026-1-2"));
        checkForYearlyReset(prefs, 2026);
        QVERIFY(prefs.getString(QStringLiteral("archive_2024_daily_summaries"))
                    .value_or(QString())
                    .startsWith(QStringLiteral(R"({"2024-12-31":{"payments":{"Contanti":5.0})")));

        prefs.setInt(QStringLiteral("last_summary_year"), 2026);
        prefs.setDouble(QStringLiteral("daily_total"), 7.0);
        // Text that does not parse makes the year-end close fail. The failure is logged, and the
        // reset still moves the year to 2027 and clears the total, so the next start does not meet
        // the same ledger again.
        prefs.setString(QStringLiteral("daily_vat_details"), QStringLiteral("not json"));
        checkForYearlyReset(prefs, 2027);
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2027));
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(0.0));
        QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("Chiusura di fine anno non riuscita")));
    }

    void severalYearsLaterArchivesOnlyTheStoredYear()
    {
        TestDataRoot root;
        auto& prefs = root.prefs();
        prefs.setInt(QStringLiteral("last_summary_year"), 2022);
        checkForYearlyReset(prefs, 2026);
        // No cumulative total was stored, so it is archived as 0.0 rather than left out.
        QCOMPARE(prefs.getDouble(QStringLiteral("archive_2022_cumulativo")), std::optional<double>(0.0));
        QVERIFY(!prefs.contains(QStringLiteral("archive_2025_cumulativo")));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
    }

    void sameYearChangesNothing()
    {
        TestDataRoot root;
        auto& prefs = root.prefs();
        prefs.setInt(QStringLiteral("last_summary_year"), 2026);
        prefs.setDouble(QStringLiteral("daily_total"), 12.5);
        checkForYearlyReset(prefs, 2026);
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(12.5));
        // Just the two keys set above: no archive and no extra row was written.
        QCOMPARE(prefs.keys().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStartupMaintenance)
#include "test_startup_maintenance.moc"
