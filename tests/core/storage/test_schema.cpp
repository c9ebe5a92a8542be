// The shop database's layout: a file of the first releases (one key/value
// table, no user_version) is brought to the current layout on open and reads
// exactly as before through the sqlite3 tool; a migration that fails leaves
// the file as the previous one left it; a file from a newer release is
// refused untouched.
#include "common/app_error.h"
#include "storage/preference_store.h"
#include "storage/schema.h"
#include "support/damage_tools.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace
{
// A file as the first releases wrote it, with a row that does not decode.
QString writeOldFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
    const QString error = DamageTools::sqlite(path,
        QStringLiteral("PRAGMA journal_mode=WAL;"
                       "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);"
                       "INSERT INTO prefs VALUES('first_launch', 'bool', 'false');"
                       "INSERT INTO prefs VALUES('last_summary_year', 'int', '2026');"
                       "INSERT INTO prefs VALUES('daily_total', 'double', '12.5');"
                       "INSERT INTO prefs VALUES('itemPrices', 'string', '{\"Acqua\":1.0}');"
                       "INSERT INTO prefs VALUES('unsent_receipts', 'stringList', '[\"{}\"]');"
                       "INSERT INTO prefs VALUES('usaRT', 'bool', 'TRUE');"));
    return error.isEmpty() ? path : QString();
}

int userVersion(const QString& path)
{
    const QString name = QUuid::createUuid().toString();
    int version = -1;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            version = Schema::versionOf(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return version;
}

// Runs steps on the file through a connection of its own; the error text, or
// empty when they all ran.
QString migrateWith(const QString& path, const std::vector<Schema::Migration>& steps)
{
    const QString name = QUuid::createUuid().toString();
    QString error;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        try {
            Schema::migrate(db, steps);
        } catch (const AppError& e) {
            error = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// The file's objects and the rows "prefs" shows, as one text.
QString schemaObjects(const QString& path)
{
    const QString name = QUuid::createUuid().toString();
    QString out;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        while (q.next())
            out += q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                + q.value(2).toString() + QLatin1Char('\n');
        q.exec(QStringLiteral("SELECT key, type, value FROM prefs ORDER BY key"));
        while (q.next())
            out += q.value(0).toString() + QLatin1Char('=') + q.value(1).toString() + QLatin1Char('|')
                + q.value(2).toString() + QLatin1Char('\n');
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void oldFileIsMigratedAndReadsAsBefore()
    {
        QTemporaryDir dir;
        const QString path = writeOldFile(dir);
        QVERIFY(!path.isEmpty());
        const auto before = DamageTools::prefRows(path);
        QCOMPARE(userVersion(path), 0);
        {
            PreferenceStore prefs(path);
            QCOMPARE(prefs.getInt(QStringLiteral("last_summary_year")), 2026);
            QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), 12.5);
            QCOMPARE(prefs.unreadableKeys(), QStringList{QStringLiteral("usaRT")});
            prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        }
        QCOMPARE(userVersion(path), Schema::CurrentVersion);
        auto after = DamageTools::prefRows(path);
        QCOMPARE(after.take(QStringLiteral("printer_ip")), QStringLiteral("string|127.0.0.1"));
        QCOMPARE(after, before);
        // A second open finds nothing to do and changes nothing.
        {
            PreferenceStore again(path);
        }
        after = DamageTools::prefRows(path);
        after.remove(QStringLiteral("printer_ip"));
        QCOMPARE(after, before);
    }

    // Hand edits through the sqlite3 tool keep working on the view as they
    // did on the table, and the store reads what they left.
    void viewTakesWritesLikeTheTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore(path).setString(QStringLiteral("printerPort"), QStringLiteral("USB"));
        }
        QCOMPARE(DamageTools::sqlite(path, QStringLiteral("UPDATE prefs SET value = 'WiFi' WHERE key = 'printerPort'")),
            QString());
        QCOMPARE(
            DamageTools::sqlite(path, QStringLiteral("INSERT INTO prefs VALUES('usaRT', 'bool', 'true')")), QString());
        // A plain insert of a key already there fails, as on the table...
        QVERIFY(
            !DamageTools::sqlite(path, QStringLiteral("INSERT INTO prefs VALUES('usaRT', 'bool', 'false')")).isEmpty());
        // ...and INSERT OR REPLACE replaces it.
        QCOMPARE(DamageTools::sqlite(path,
                     QStringLiteral("INSERT OR REPLACE INTO prefs(key, type, value) VALUES('usaRT', 'int', '1')")),
            QString());
        QCOMPARE(DamageTools::sqlite(path,
                     QStringLiteral("INSERT INTO prefs VALUES('gone', 'int', '1');"
                                    "DELETE FROM prefs WHERE key = 'gone'")),
            QString());
        PreferenceStore prefs(path);
        QCOMPARE(prefs.getString(QStringLiteral("printerPort")), QStringLiteral("WiFi"));
        QCOMPARE(prefs.getInt(QStringLiteral("usaRT")), 1);
        QVERIFY(!prefs.contains(QStringLiteral("gone")));
    }

    void failedMigrationLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<int>("failingVersion");
        QTest::newRow("the first") << 1;
        QTest::newRow("a later one") << 2;
    }
    void failedMigrationLeavesTheFileAsItWas()
    {
        QFETCH(int, failingVersion);
        QTemporaryDir dir;
        const QString path = writeOldFile(dir);
        QVERIFY(!path.isEmpty());
        // The real migrations up to the failing one, which does part of its
        // work before it throws.
        std::vector<Schema::Migration> steps;
        for (const auto& step : Schema::migrations())
            if (step.version < failingVersion)
                steps.push_back(step);
        QCOMPARE(migrateWith(path, steps), QString());
        const QString before = schemaObjects(path);
        QVERIFY(before.contains(QStringLiteral("daily_total=double|12.5")));
        steps.push_back({failingVersion, [](QSqlQuery& q) {
                             q.exec(QStringLiteral("CREATE TABLE half_done(x)"));
                             q.exec(QStringLiteral("DELETE FROM pref_values"));
                             q.exec(QStringLiteral("DELETE FROM prefs"));
                             throw AppError(QStringLiteral("stopped half-way"));
                         }});
        QCOMPARE(migrateWith(path, steps), QStringLiteral("stopped half-way"));
        QCOMPARE(userVersion(path), failingVersion - 1);
        QCOMPARE(schemaObjects(path), before);
        // The file still opens and is then brought up to date.
        PreferenceStore prefs(path);
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), 12.5);
    }

    void newerFileIsRefusedUntouched()
    {
        QTemporaryDir dir;
        const QString path = writeOldFile(dir);
        QVERIFY(!path.isEmpty());
        QCOMPARE(DamageTools::sqlite(path, QStringLiteral("PRAGMA user_version = %1").arg(Schema::CurrentVersion + 5)),
            QString());
        const QString before = schemaObjects(path);
        try {
            PreferenceStore prefs(path);
            QFAIL("a file from a newer release was opened");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("versione più recente")), qPrintable(e.message()));
        }
        QCOMPARE(userVersion(path), Schema::CurrentVersion + 5);
        QCOMPARE(schemaObjects(path), before);
        QVERIFY(!before.contains(QStringLiteral("pref_values")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
