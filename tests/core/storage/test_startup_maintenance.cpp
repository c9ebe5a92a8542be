#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "storage/startup_maintenance.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "takings/yearly_reset.h"

#include <QCoroTask>
#include <QTest>

class TestStartupMaintenance : public QObject
{
    Q_OBJECT
private slots:
    void firstStartWipesLeftoverSecretsAndPrefs()
    {
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        auto& secure = SecureStore::instance();
        testsupport::runTask(secure.write(QStringLiteral("password"), QStringLiteral("old-secret")));
        testsupport::runTask(secure.write(QStringLiteral("partitaIVA"), QStringLiteral("01234567890")));
        prefs.setString(QStringLiteral("categories"), QStringLiteral("[]"));

        testsupport::runTask(handleStorageOnNewInstall(prefs, secure));
        checkForYearlyReset(prefs, 2026);

        QVERIFY(root.secrets()->values().isEmpty());
        QCOMPARE(prefs.keys(), (QStringList{QStringLiteral("first_launch"), QStringLiteral("last_summary_year")}));
        QCOMPARE(prefs.getBool(QStringLiteral("first_launch")), std::optional<bool>(false));
        QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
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

    void firstLaunchTrueStillWipes()
    {
        TestDataRoot root;
        auto& prefs = PreferenceStore::instance();
        prefs.setBool(QStringLiteral("first_launch"), true);
        testsupport::runTask(SecureStore::instance().write(QStringLiteral("codicePin"), QStringLiteral("1234")));
        testsupport::runTask(handleStorageOnNewInstall(prefs, SecureStore::instance()));
        QVERIFY(root.secrets()->values().isEmpty());
        QCOMPARE(prefs.getBool(QStringLiteral("first_launch")), std::optional<bool>(false));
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
