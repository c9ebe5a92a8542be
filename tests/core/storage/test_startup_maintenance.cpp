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
        QTest::addColumn<bool>("flagTrue");
        QTest::newRow("no flag") << false;
        QTest::newRow("flag true") << true;
    }
    void firstStartWipesLeftoverSecrets()
    {
        QFETCH(bool, flagTrue);
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        auto& secure = SecureStore::instance();
        if (flagTrue)
            prefs.setBool(QStringLiteral("first_launch"), true);
        testsupport::runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Vecchio")));
        testsupport::runTask(secure.write(QStringLiteral("indirizzo"), QStringLiteral("Via Roma 1")));

        testsupport::runTask(handleStorageOnNewInstall(prefs, secure));
        checkForYearlyReset(prefs, 2026);

        QVERIFY(root.secrets()->values().isEmpty());
        QCOMPARE(prefs.keys(), (QStringList{QStringLiteral("first_launch"), QStringLiteral("last_summary_year")}));
        QCOMPARE(prefs.getBool(QStringLiteral("first_launch")), std::optional<bool>(false));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
        QVERIFY(readTextFile(errorLogPath()).isEmpty());
    }

    void laterStartsChangeNothing()
    {
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        auto& secure = SecureStore::instance();
        prefs.setBool(QStringLiteral("first_launch"), false);
        prefs.setString(QStringLiteral("categories"), QStringLiteral("[\"Bar\"]"));
        testsupport::runTask(secure.write(QStringLiteral("password"), QStringLiteral("kept")));

        testsupport::runTask(handleStorageOnNewInstall(prefs, secure));

        QCOMPARE(root.secrets()->values().value(QStringLiteral("password")), QStringLiteral("kept"));
        QCOMPARE(prefs.getString(QStringLiteral("categories")), std::optional<QString>(QStringLiteral("[\"Bar\"]")));
    }

    // The flag row damaged on disk (sqlite3 edits of the real file, or the
    // file emptied) in a shop that has data or credentials: every other row
    // and every secret stays, the flag is repaired, the bad row is logged.
    void damagedFlagWipesNothing_data()
    {
        QTest::addColumn<QString>("edit"); // SQL for sqlite3, or "empty file"
        QTest::addColumn<QString>("logged");
        QTest::newRow("TRUE in a bool row") << "UPDATE prefs SET value = 'TRUE' WHERE key = 'first_launch'"
                                            << "valore \"TRUE\"";
        QTest::newRow("typed string") << "UPDATE prefs SET type = 'string' WHERE key = 'first_launch'"
                                      << "tipo \"string\"";
        QTest::newRow("typed int") << "UPDATE prefs SET type = 'int', value = '0' WHERE key = 'first_launch'"
                                   << "tipo \"int\"";
        QTest::newRow("unknown type") << "UPDATE prefs SET type = 'boolean' WHERE key = 'first_launch'"
                                      << "tipo \"boolean\"";
        QTest::newRow("row missing") << "DELETE FROM prefs WHERE key = 'first_launch'"
                                     << "assente";
        QTest::newRow("true with data") << "UPDATE prefs SET value = 'true' WHERE key = 'first_launch'"
                                        << "valore \"true\"";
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
            auto& prefs = PreferenceStore::instance();
            prefs.setBool(QStringLiteral("first_launch"), false);
            prefs.setDouble(QStringLiteral("daily_total"), 42.5);
            prefs.setStringList(QStringLiteral("unsent_receipts"), {QStringLiteral("{\"totale\":3.0}")});
            prefs.setString(QStringLiteral("itemPrices"), QStringLiteral("{\"Acqua\":1.0}"));
            prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("192.168.1.50"));
            prefs.setBool(QStringLiteral("usaRT"), true);
        }
        auto& secure = SecureStore::instance();
        testsupport::runTask(secure.write(QStringLiteral("password"), QStringLiteral("segreta")));
        testsupport::runTask(secure.write(QStringLiteral("codicePin"), QStringLiteral("1234")));
        testsupport::runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Centrale")));
        const auto secretsBefore = root.secrets()->values();
        PreferenceStore::resetInstance();

        if (edit == QLatin1String("empty file"))
            QVERIFY(QFile::resize(file, 0));
        else
            QCOMPARE(DamageTools::sqlite(file, edit), QString());
        // sqlite3 would see no table at all in the emptied file.
        auto before = QFileInfo(file).size() == 0 ? QMap<QString, QString>() : DamageTools::prefRows(file);
        before.remove(QStringLiteral("first_launch"));

        auto& prefs = PreferenceStore::instance();
        testsupport::runTask(handleStorageOnNewInstall(prefs, secure));
        PreferenceStore::resetInstance();

        auto after = DamageTools::prefRows(file);
        QCOMPARE(after.take(QStringLiteral("first_launch")), QStringLiteral("bool|false"));
        QCOMPARE(after, before);
        QCOMPARE(root.secrets()->values(), secretsBefore);
        const QString log = readTextFile(errorLogPath());
        QVERIFY2(log.contains(QLatin1String("first_launch")) && log.contains(logged), qPrintable(log));
        // The next start sees a sound flag and says nothing more.
        const QString logBefore = log;
        testsupport::runTask(handleStorageOnNewInstall(PreferenceStore::instance(), secure));
        QCOMPARE(readTextFile(errorLogPath()), logBefore);
    }

    void yearlyArchive_data()
    {
        QTest::addColumn<bool>("withSummaries");
        QTest::newRow("with closed days") << true;
        QTest::newRow("without daily_summaries") << false;
    }
    void yearlyArchive()
    {
        QFETCH(bool, withSummaries);
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        const QString summaries
            = QStringLiteral("{\"2025-12-30\":{\"totale\":400.0},\"2025-12-31\":{\"totale\":434.5}}");
        prefs.setInt(QStringLiteral("last_summary_year"), 2025);
        if (withSummaries)
            prefs.setString(QStringLiteral("daily_summaries"), summaries);
        prefs.setDouble(QStringLiteral("corrispettivo_cumulativo"), 834.50);
        prefs.setString(QStringLiteral("daily_payment_details"), QStringLiteral("{\"Contanti\":10.0}"));
        prefs.setString(QStringLiteral("daily_vat_details"), QStringLiteral("{\"22%\":10.0}"));
        prefs.setDouble(QStringLiteral("daily_total"), 10.0);
        prefs.setStringList(QStringLiteral("dailySales"), {QStringLiteral("x")});
        prefs.setString(QStringLiteral("last_total_date"), QStringLiteral("2025-12-31"));

        checkForYearlyReset(prefs, 2026);

        if (withSummaries)
            QCOMPARE(
                prefs.getString(QStringLiteral("archive_2025_daily_summaries")), std::optional<QString>(summaries));
        else
            QVERIFY(!prefs.contains(QStringLiteral("archive_2025_daily_summaries")));
        QCOMPARE(prefs.getDouble(QStringLiteral("archive_2025_cumulativo")), std::optional<double>(834.50));
        QVERIFY(!prefs.contains(QStringLiteral("daily_summaries")));
        QVERIFY(!prefs.contains(QStringLiteral("daily_payment_details")));
        QVERIFY(!prefs.contains(QStringLiteral("daily_vat_details")));
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(0.0));
        QCOMPARE(prefs.getDouble(QStringLiteral("corrispettivo_cumulativo")), std::optional<double>(834.50));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
        QCOMPARE(prefs.getStringList(QStringLiteral("dailySales")).value_or(QStringList()),
            QStringList{QStringLiteral("x")});
        QCOMPARE(
            prefs.getString(QStringLiteral("last_total_date")), std::optional<QString>(QStringLiteral("2025-12-31")));
    }

    void severalYearsLaterArchivesOnlyTheStoredYear()
    {
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        prefs.setInt(QStringLiteral("last_summary_year"), 2022);
        checkForYearlyReset(prefs, 2026);
        QCOMPARE(prefs.getDouble(QStringLiteral("archive_2022_cumulativo")), std::optional<double>(0.0));
        QVERIFY(!prefs.contains(QStringLiteral("archive_2025_cumulativo")));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
    }

    void sameYearChangesNothing()
    {
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        prefs.setInt(QStringLiteral("last_summary_year"), 2026);
        prefs.setDouble(QStringLiteral("daily_total"), 12.5);
        checkForYearlyReset(prefs, 2026);
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(12.5));
        QCOMPARE(prefs.keys().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStartupMaintenance)
#include "test_startup_maintenance.moc"
