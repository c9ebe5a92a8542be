#include "common/app_error.h"
#include "storage/damaged_copy.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
// Raw rows as support staff would see them with the sqlite3 tool.
QMap<QString, QPair<QString, QString>> rawRows(const QString& path)
{
    QMap<QString, QPair<QString, QString>> rows;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT key, type, value FROM prefs"));
        while (q.next())
            rows.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toString()});
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}
} // namespace

class TestPreferenceStore : public QObject
{
    Q_OBJECT
private slots:
    void valuesAreStoredInTheDocumentedEncoding()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            prefs.setString(QStringLiteral("categories"), QStringLiteral("[\"Bar\"]"));
            prefs.setBool(QStringLiteral("usaRT"), true);
            prefs.setInt(QStringLiteral("last_summary_year"), 2026);
            prefs.setDouble(QStringLiteral("daily_total"), 0.1 + 0.2);
            prefs.setDouble(QStringLiteral("zero"), 0.0);
            prefs.setStringList(QStringLiteral("unsent_receipts"), {QStringLiteral("{\"a\":1}"), QStringLiteral("è")});
        }
        const auto rows = rawRows(path);
        QCOMPARE(
            rows.value(QStringLiteral("categories")), qMakePair(QStringLiteral("string"), QStringLiteral("[\"Bar\"]")));
        QCOMPARE(rows.value(QStringLiteral("usaRT")), qMakePair(QStringLiteral("bool"), QStringLiteral("true")));
        QCOMPARE(
            rows.value(QStringLiteral("last_summary_year")), qMakePair(QStringLiteral("int"), QStringLiteral("2026")));
        QCOMPARE(rows.value(QStringLiteral("daily_total")),
            qMakePair(QStringLiteral("double"), QStringLiteral("0.30000000000000004")));
        QCOMPARE(rows.value(QStringLiteral("zero")), qMakePair(QStringLiteral("double"), QStringLiteral("0")));
        QCOMPARE(rows.value(QStringLiteral("unsent_receipts")),
            qMakePair(QStringLiteral("stringList"), QStringLiteral("[\"{\\\"a\\\":1}\",\"è\"]")));

        // A new store reads every value back with its type.
        PreferenceStore reopened(path);
        QCOMPARE(reopened.getBool(QStringLiteral("usaRT")), std::optional<bool>(true));
        QCOMPARE(reopened.getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2026));
        QCOMPARE(reopened.getDouble(QStringLiteral("daily_total")), std::optional<double>(0.1 + 0.2));
        QCOMPARE(reopened.getStringList(QStringLiteral("unsent_receipts"))->value(1), QStringLiteral("è"));
        QCOMPARE(reopened.keys().size(), 6);
    }

    // A list kept with its elements' encodings, edited in place, is stored
    // with the very text of the whole list written at once.
    void encodedListIsStoredAsTheWholeList_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("empty") << QStringList{};
        QTest::newRow("one") << QStringList{QStringLiteral("{\"id\":\"1\"}")};
        QTest::newRow("escapes") << QStringList{QStringLiteral("\"\\/\b\f\n\r\t"), QString(QChar(0x01)) + QChar(0x1f),
            QStringLiteral("è € 😀"), QString(QChar(0xd800)) + QStringLiteral("x"), QString(), QStringLiteral(",]")};
    }
    void encodedListIsStoredAsTheWholeList()
    {
        QFETCH(QStringList, values);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        QStringList edited = values;
        {
            PreferenceStore prefs(path);
            EncodedStringList list(values);
            prefs.setEncodedStringList(QStringLiteral("kept"), list);
            prefs.setStringList(QStringLiteral("whole"), values);
            QCOMPARE(rawRows(path).value(QStringLiteral("kept")), rawRows(path).value(QStringLiteral("whole")));
            QCOMPARE(prefs.getStringList(QStringLiteral("kept")), std::optional(values));

            // Added at the end, changed in the middle, taken from the front.
            list.append(QStringLiteral("ultimo \"q\""));
            edited.append(QStringLiteral("ultimo \"q\""));
            list.replace(list.size() / 2, QStringLiteral("nuovo\\"));
            edited[edited.size() / 2] = QStringLiteral("nuovo\\");
            list.removeAt(0);
            edited.removeAt(0);
            QCOMPARE(list.values(), edited);
            prefs.setEncodedStringList(QStringLiteral("kept"), list);
            prefs.setStringList(QStringLiteral("whole"), edited);
        }
        const auto rows = rawRows(path);
        QCOMPARE(rows.value(QStringLiteral("kept")), rows.value(QStringLiteral("whole")));
        QCOMPARE(PreferenceStore(path).getStringList(QStringLiteral("kept")), std::optional(edited));
    }

    void wrongTypeIsAnError()
    {
        QTemporaryDir dir;
        PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
        prefs.setInt(QStringLiteral("n"), 3);
        QVERIFY_THROWS_EXCEPTION(AppError, prefs.getDouble(QStringLiteral("n")));
        QVERIFY_THROWS_EXCEPTION(AppError, prefs.getString(QStringLiteral("n")));
        QCOMPARE(prefs.getBool(QStringLiteral("missing")), std::nullopt);
        // A null text is stored as the empty text.
        prefs.setString(QStringLiteral("empty"), QString());
        QCOMPARE(prefs.getString(QStringLiteral("empty")).value_or(QStringLiteral("absent")), QString());
        // Overwriting with another type changes the type.
        prefs.setString(QStringLiteral("n"), QStringLiteral("x"));
        QCOMPARE(prefs.getString(QStringLiteral("n")), std::optional<QString>(QStringLiteral("x")));
    }

    void removeAndClearReachTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            prefs.setBool(QStringLiteral("a"), true);
            prefs.setBool(QStringLiteral("b"), true);
            prefs.remove(QStringLiteral("a"));
            QVERIFY(!prefs.contains(QStringLiteral("a")));
        }
        {
            PreferenceStore prefs(path);
            QCOMPARE(prefs.keys(), QStringList{QStringLiteral("b")});
            prefs.clear();
            QVERIFY(prefs.keys().isEmpty());
        }
        QVERIFY(rawRows(path).isEmpty());
    }

    void setStringsCommitsTogether()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            prefs.setInt(QStringLiteral("categories"), 1);
            prefs.setStrings({{QStringLiteral("categories"), QStringLiteral("[\"Bar\"]")},
                {QStringLiteral("itemPrices"), QStringLiteral("{}")}});
            QCOMPARE(
                prefs.getString(QStringLiteral("categories")), std::optional<QString>(QStringLiteral("[\"Bar\"]")));
        }
        const auto rows = rawRows(path);
        QCOMPARE(
            rows.value(QStringLiteral("categories")), qMakePair(QStringLiteral("string"), QStringLiteral("[\"Bar\"]")));
        QCOMPARE(rows.value(QStringLiteral("itemPrices")), qMakePair(QStringLiteral("string"), QStringLiteral("{}")));
    }

    // Writes of an abandoned transaction vanish from memory and from the file;
    // a committed one keeps all of them.
    void transactionIsAllOrNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            prefs.setDouble(QStringLiteral("daily_total"), 5.0);
            prefs.setString(QStringLiteral("sale_in_flight"), QStringLiteral("{}"));
            {
                PreferenceStore::Transaction t(prefs);
                prefs.setDouble(QStringLiteral("daily_total"), 9.39);
                prefs.remove(QStringLiteral("sale_in_flight"));
                prefs.setStrings({{QStringLiteral("stockList"), QStringLiteral("{\"Acqua\":-1}")}});
                QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(9.39));
                QVERIFY_THROWS_EXCEPTION(AppError, PreferenceStore::Transaction{prefs});
            } // no commit
            QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(5.0));
            QVERIFY(prefs.contains(QStringLiteral("sale_in_flight")));
            QVERIFY(!prefs.contains(QStringLiteral("stockList")));
            {
                PreferenceStore::Transaction t(prefs);
                prefs.setDouble(QStringLiteral("daily_total"), 9.39);
                prefs.remove(QStringLiteral("sale_in_flight"));
                t.commit();
            }
            prefs.setBool(QStringLiteral("usaRT"), true); // outside any transaction again
        }
        const auto rows = rawRows(path);
        QCOMPARE(
            rows.value(QStringLiteral("daily_total")), qMakePair(QStringLiteral("double"), QStringLiteral("9.39")));
        QVERIFY(!rows.contains(QStringLiteral("sale_in_flight")));
        QVERIFY(!rows.contains(QStringLiteral("stockList")));
        QVERIFY(rows.contains(QStringLiteral("usaRT")));
    }

    void instanceLivesInTheAppDataFolder()
    {
        TestDataRoot root;
        root.prefs().setBool(QStringLiteral("first_launch"), false);
        QCOMPARE(root.prefs().filePath(), root.path() + QStringLiteral("/AppData/prefs.sqlite"));
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/AppData/prefs.sqlite")));
    }

    // A file SQLite cannot read is reported as damaged, and the refused open
    // leaves every byte of it as it was.
    void damagedFileIsRecognised_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated to half") << "half";
        QTest::newRow("truncated inside the first page") << "short";
        QTest::newRow("header overwritten") << "header";
        QTest::newRow("a table page zeroed") << "zero page";
    }
    void damagedFileIsRecognised()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            QList<QPair<QString, QString>> rows;
            for (int i = 0; i < 400; ++i)
                rows.append({QStringLiteral("key-%1").arg(i), QString(200, QLatin1Char('a' + i % 26))});
            prefs.setStrings(rows);
        }
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal"))); // all in the main file
        QByteArray bytes = DamageTools::readBytes(path);
        QVERIFY(bytes.size() > 8 * 4096);
        if (damage == QLatin1String("half"))
            bytes.truncate(bytes.size() / 2);
        else if (damage == QLatin1String("short"))
            bytes.truncate(1500);
        else if (damage == QLatin1String("header"))
            bytes.replace(0, 16, QByteArray(16, 'x'));
        else
            bytes.replace(4096 * 3, 4096, QByteArray(4096, '\0'));
        QVERIFY(DamageTools::writeBytes(path, bytes));

        QVERIFY_THROWS_EXCEPTION(DamagedStoreError, PreferenceStore{path});
        QCOMPARE(DamageTools::readBytes(path), bytes);
        // The refused store let go of the file: it can be replaced at once.
        PreferenceStore::removeFiles(path);
        PreferenceStore fresh(path);
        QVERIFY(fresh.keys().isEmpty());
    }

    // A row that does not decode stays in the file untouched, visible through
    // storedRow(), until its own key is written.
    void unreadableRowsAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            prefs.setBool(QStringLiteral("flag"), false);
            prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a")});
        }
        QCOMPARE(DamageTools::sqlite(path,
                     QStringLiteral("UPDATE prefs SET value = 'TRUE' WHERE key = 'flag';"
                                    "UPDATE prefs SET value = '[42]' WHERE key = 'list'")),
            QString());
        {
            PreferenceStore prefs(path);
            QCOMPARE(prefs.getBool(QStringLiteral("flag")), std::nullopt);
            QVERIFY(!prefs.contains(QStringLiteral("list")));
            QCOMPARE(prefs.unreadableKeys(), (QStringList{QStringLiteral("flag"), QStringLiteral("list")}));
            QCOMPARE(prefs.storedRow(QStringLiteral("flag"))->type, QStringLiteral("bool"));
            QCOMPARE(prefs.storedRow(QStringLiteral("flag"))->value, QStringLiteral("TRUE"));
            QCOMPARE(prefs.storedRow(QStringLiteral("list"))->value, QStringLiteral("[42]"));
            prefs.setString(QStringLiteral("other"), QStringLiteral("x"));
            prefs.setBool(QStringLiteral("flag"), true);
            QCOMPARE(prefs.unreadableKeys(), QStringList{QStringLiteral("list")});
        }
        const auto rows = DamageTools::prefRows(path);
        QCOMPARE(rows.value(QStringLiteral("list")), QStringLiteral("stringList|[42]"));
        QCOMPARE(rows.value(QStringLiteral("flag")), QStringLiteral("bool|true"));
    }

    // A row written as given: one that does not decode is stored and read
    // back as found; one that decodes reads as a value; a transaction that
    // is not committed puts back both the file and what the store shows.
    void storedRowIsWrittenAsGiven()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        const PreferenceStore::StoredRow bad{QStringLiteral("stringList"), QStringLiteral(R"(["a",42])")};
        {
            PreferenceStore prefs(path);
            prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a")});
            prefs.setStoredRow(QStringLiteral("list"), bad);
            QVERIFY(!prefs.contains(QStringLiteral("list")));
            QCOMPARE(prefs.storedRow(QStringLiteral("list"))->value, bad.value);
            QCOMPARE(prefs.unreadableKeys(), QStringList{QStringLiteral("list")});
            {
                PreferenceStore::Transaction transaction(prefs);
                prefs.setStoredRow(
                    QStringLiteral("list"), {QStringLiteral("stringList"), QStringLiteral(R"(["b",7])")});
                prefs.setStoredRow(QStringLiteral("new"), {QStringLiteral("stringList"), QStringLiteral("[1]")});
            }
            QCOMPARE(prefs.storedRow(QStringLiteral("list"))->value, bad.value);
            QVERIFY(!prefs.storedRow(QStringLiteral("new")));
            prefs.setStoredRow(QStringLiteral("good"), {QStringLiteral("stringList"), QStringLiteral(R"(["x"])")});
            QCOMPARE(prefs.getStringList(QStringLiteral("good")), QStringList{QStringLiteral("x")});
        }
        const auto rows = DamageTools::prefRows(path);
        QCOMPARE(rows.value(QStringLiteral("list")), QStringLiteral("stringList|") + bad.value);
        QVERIFY(!rows.contains(QStringLiteral("new")));
        PreferenceStore reopened(path);
        QCOMPARE(reopened.storedRow(QStringLiteral("list"))->value, bad.value);
    }

    void damagedCopyIsKeptBeside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        QVERIFY(DamageTools::writeBytes(path, "damaged-1"));
        QVERIFY(DamageTools::writeBytes(path + QStringLiteral("-wal"), "wal-1"));
        const QDateTime when(QDate(2026, 12, 15), QTime(13, 15, 0));

        const QString copy = copyDamagedFile(path, {QStringLiteral("-wal")}, when);
        QCOMPARE(copy, path + QStringLiteral(".danneggiato-20261215-131500"));
        QCOMPARE(DamageTools::readBytes(copy), QByteArray("damaged-1"));
        QCOMPARE(DamageTools::readBytes(copy + QStringLiteral("-wal")), QByteArray("wal-1"));
        QCOMPARE(DamageTools::readBytes(path), QByteArray("damaged-1")); // the original stays
        // The same damage met again (a later start) is not copied twice...
        QCOMPARE(copyDamagedFile(path, {QStringLiteral("-wal")}, when.addSecs(60)), copy);
        // ...other bytes under a name already taken get their own copy.
        QVERIFY(DamageTools::writeBytes(path, "damaged-2"));
        const QString second = copyDamagedFile(path, {QStringLiteral("-wal")}, when);
        QCOMPARE(second, copy + QStringLiteral("-2"));
        QCOMPARE(DamageTools::readBytes(second), QByteArray("damaged-2"));
        QCOMPARE(DamageTools::readBytes(copy), QByteArray("damaged-1"));
        QVERIFY_THROWS_EXCEPTION(AppError, copyDamagedFile(dir.filePath(QStringLiteral("missing"))));
    }

    // A set that has returned survives the process being killed at once.
    void setSurvivesSigkill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        for (int round = 0; round < 3; ++round) {
            const QString value = QStringLiteral("value-%1").arg(round);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-set"), path, value});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("SET-RETURNED")
                    || child.state() == QProcess::NotRunning,
                20000);
            QCOMPARE(child.state(), QProcess::Running);
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            PreferenceStore prefs(path);
            QCOMPARE(prefs.getString(QStringLiteral("durable")), std::optional<QString>(value));
        }
    }

    // Lazy writes (the catalogue's): read back at once, committed in order
    // with ordinary writes, part of an open transaction, and they leave the
    // store's own commits fully synced.
    void lazyWritesKeepOrderAndBusinessSync()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        {
            PreferenceStore prefs(path);
            prefs.setStringsLazily({{QStringLiteral("items"), QStringLiteral("first")}});
            QCOMPARE(prefs.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("first")));
            prefs.setString(QStringLiteral("items"), QStringLiteral("second"));
            prefs.setStringsLazily(
                {{QStringLiteral("items"), QStringLiteral("third")}, {QStringLiteral("prices"), QStringLiteral("{}")}});
            prefs.setString(QStringLiteral("daily_total"), QStringLiteral("4.0"));
            {
                PreferenceStore::Transaction t(prefs);
                prefs.setStringsLazily({{QStringLiteral("items"), QStringLiteral("rolled back")}});
            }
            QCOMPARE(prefs.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("third")));

            // Another connection sees the file as it is now.
            QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("items")), QStringLiteral("string|third"));
            QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("prices")), QStringLiteral("string|{}"));

            const QStringList connections
                = QSqlDatabase::connectionNames().filter(QRegularExpression("^prefs-[0-9a-f]"));
            QCOMPARE(connections.size(), 1);
            QSqlQuery q(QSqlDatabase::database(connections.first()));
            QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
            QCOMPARE(q.value(0).toInt(), 2); // FULL
        }
        PreferenceStore reopened(path);
        QCOMPARE(reopened.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("third")));
        QCOMPARE(reopened.getString(QStringLiteral("daily_total")), std::optional<QString>(QStringLiteral("4.0")));
    }

    // Lazy writes reach the file through the helper alone, with no other
    // write to push them: another reader sees them, a key written twice
    // before the helper gets to it keeps its last text, and what is still
    // queued when the store closes is committed.
    void lazyWritesCommittedByTheHelper()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        const QString items = QStringLiteral("[\"Caffe\"]").repeated(20000);
        {
            PreferenceStore prefs(path);
            prefs.setString(QStringLiteral("items"), QStringLiteral("old"));
            prefs.setStringsLazily(
                {{QStringLiteral("items"), items}, {QStringLiteral("prices"), QStringLiteral("{}")}});
            QCOMPARE(prefs.getString(QStringLiteral("items")), std::optional<QString>(items));
            QTRY_COMPARE(DamageTools::prefRows(path).value(QStringLiteral("items")), QStringLiteral("string|") + items);
            QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("prices")), QStringLiteral("string|{}"));

            for (const QString& text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
                prefs.setStringsLazily({{QStringLiteral("items"), text}});
            prefs.settleLazyWrites();
            QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("items")), QStringLiteral("string|c"));
            prefs.setStringsLazily({{QStringLiteral("items"), QStringLiteral("at close")}});
        }
        PreferenceStore reopened(path);
        QCOMPARE(reopened.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("at close")));
    }

    // Removing or clearing after a lazy write: the listing shows the pending
    // key at once, and the helper's commit never brings back what a later
    // remove or clear took away, in memory, in the file or after a restart.
    void removeAndClearAfterLazyWrites_data()
    {
        QTest::addColumn<bool>("clearAll");
        QTest::newRow("remove") << false;
        QTest::newRow("clear") << true;
    }
    void removeAndClearAfterLazyWrites()
    {
        QFETCH(bool, clearAll);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        const QString big = QStringLiteral("x").repeated(2'000'000);
        {
            PreferenceStore prefs(path);
            prefs.setString(QStringLiteral("firstRun"), QStringLiteral("no"));
            prefs.setStringsLazily({{QStringLiteral("items"), big}, {QStringLiteral("prices"), QStringLiteral("{}")}});
            QCOMPARE(prefs.keys(),
                (QStringList{QStringLiteral("firstRun"), QStringLiteral("items"), QStringLiteral("prices")}));
            if (clearAll)
                prefs.clear();
            else
                prefs.remove(QStringLiteral("items"));
            const QStringList left
                = clearAll ? QStringList{} : QStringList{QStringLiteral("firstRun"), QStringLiteral("prices")};
            QCOMPARE(prefs.keys(), left);
            QCOMPARE(DamageTools::prefRows(path).keys(), left);
            prefs.settleLazyWrites();
            QCOMPARE(DamageTools::prefRows(path).keys(), left);
            QCOMPARE(prefs.keys(), left);
        }
        PreferenceStore reopened(path);
        QVERIFY(!reopened.contains(QStringLiteral("items")));
        QCOMPARE(reopened.contains(QStringLiteral("prices")), !clearAll);
    }

    // A lazy commit the file refuses (a trigger stands in for a full disk):
    // the memory copy goes back to what the file holds, lazy writes queued
    // after it are dropped with it (the file keeps a prefix of them), the
    // listeners hear the error on the event loop, and later writes are stored
    // as usual.
    void lazyWriteFailureRestoresWhatTheFileHolds()
    {
        RefusingStore store;
        QVERIFY(store.refuses());
        auto [path, prefs, heard] = store.parts();
        {
            QObject gone;
            prefs.setLazyFailureListener(&gone, [](const QString&) { QFAIL("a listener whose owner is gone"); });
        }

        prefs.setStringsLazily(
            {{QStringLiteral("prices"), QStringLiteral("{}")}, {QStringLiteral("items"), QStringLiteral("refused")}});
        prefs.setStringsLazily({{QStringLiteral("VATCodes"), QStringLiteral("{}")}});
        QCOMPARE(prefs.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("refused")));
        QTRY_COMPARE(heard.size(), 1);
        QVERIFY2(heard.first().contains(QLatin1String("refused by the test")), qPrintable(heard.first()));
        QCOMPARE(prefs.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("stored")));
        QCOMPARE(prefs.keys(), QStringList{QStringLiteral("items")});
        QCOMPARE(DamageTools::prefRows(path).keys(), QStringList{QStringLiteral("items")});

        prefs.setStringsLazily({{QStringLiteral("items"), QStringLiteral("accepted")}});
        prefs.setString(QStringLiteral("daily_total"), QStringLiteral("1.0"));
        QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("items")), QStringLiteral("string|accepted"));
        QCOMPARE(heard.size(), 1);
    }

    // A failed lazy commit found by a business write on its way: the write
    // goes ahead on what the file holds, and the listeners still hear the
    // error, after the write rather than in its midst.
    void lazyFailureFoundByABusinessWrite()
    {
        RefusingStore store;
        QVERIFY(store.refuses());
        auto [path, prefs, heard] = store.parts();
        prefs.setStringsLazily({{QStringLiteral("items"), QStringLiteral("refused")}});
        {
            PreferenceStore::Transaction t(prefs);
            QCOMPARE(prefs.getString(QStringLiteral("items")), std::optional<QString>(QStringLiteral("stored")));
            prefs.setDouble(QStringLiteral("daily_total"), 2.5);
            t.commit();
        }
        QVERIFY(heard.isEmpty());
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("items")), QStringLiteral("string|stored"));
        QCOMPARE(DamageTools::prefRows(path).value(QStringLiteral("daily_total")), QStringLiteral("double|2.5"));
    }

    // Large lazy writes, then a sale's write, then the process killed at
    // once by itself: the sale's commit reached the disk only after the lazy
    // ones, so none of them is lost.
    void saleCommitAfterLazyWritesSurvivesSigkill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-lazy-sale-kill"), path});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(child.readAllStandardOutput().contains("SALE-COMMITTED"));

        PreferenceStore prefs(path);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(prefs.getString(QStringLiteral("lazy%1").arg(k)), std::optional<QString>(bigText(k)));
        QCOMPARE(prefs.getString(QStringLiteral("sale_in_flight")), std::optional<QString>(QStringLiteral("{}")));
    }

    // A lazy write is in the file once its sync time has passed: the process
    // killed then (with a sale's write made at once after it) keeps both.
    void lazyWriteSurvivesSigkill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.sqlite"));
        const QString items = QStringLiteral("[\"Caffe\"]").repeated(5000);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-set-lazily"), path, items});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("SYNC-TIME-PASSED")
                || child.state() == QProcess::NotRunning,
            20000);
        QCOMPARE(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        PreferenceStore prefs(path);
        QCOMPARE(prefs.getString(QStringLiteral("categoryItems")), std::optional<QString>(items));
        QCOMPARE(prefs.getString(QStringLiteral("sale_in_flight")), std::optional<QString>(QStringLiteral("{}")));
    }

    // The guard sees a transaction that is still open when the event loop
    // runs (a co_await inside it), and nothing else.
    void transactionGuard_data()
    {
        QTest::addColumn<bool>("heldAcrossLoop");
        QTest::addColumn<bool>("fires");
        QTest::newRow("committed within the turn") << false << false;
        QTest::newRow("open while the loop runs") << true << true;
    }
    void transactionGuard()
    {
        if (!PreferenceStore::transactionGuardArmed())
            QSKIP("the transaction guard is not compiled into this build (Debug or LIRENZA_TRANSACTION_GUARD)");
        QFETCH(bool, heldAcrossLoop);
        QFETCH(bool, fires);
        static QByteArray fired;
        fired.clear();
        const auto previous = PreferenceStore::setTransactionGuardHandler([](const char* m) { fired = m; });
        QTemporaryDir dir;
        PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
        {
            PreferenceStore::Transaction t(prefs);
            prefs.setDouble(QStringLiteral("daily_total"), 1.0);
            if (heldAcrossLoop)
                waitOneTurn();
            t.commit();
        }
        waitOneTurn();
        PreferenceStore::setTransactionGuardHandler(previous);
        QCOMPARE(!fired.isEmpty(), fires);
        if (fires)
            QVERIFY(fired.contains("co_await"));
    }

    // Unreplaced, the guard ends the process with its message.
    void transactionGuardIsFatal()
    {
        if (!PreferenceStore::transactionGuardArmed())
            QSKIP("the transaction guard is not compiled into this build (Debug or LIRENZA_TRANSACTION_GUARD)");
        QTemporaryDir dir;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child-suspend"), dir.filePath(QStringLiteral("prefs.sqlite"))});
        QVERIFY(child.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 20000);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(child.readAllStandardError().contains("PreferenceStore::Transaction open while the event loop runs"));
    }

public:
    // A store holding "items" = "stored" whose file refuses the value
    // "refused" (a trigger stands in for a full disk), and what its failure
    // listener heard.
    class RefusingStore
    {
    public:
        RefusingStore()
            : m_path(m_dir.filePath(QStringLiteral("prefs.sqlite")))
            , m_prefs(m_path)
        {
            m_prefs.setString(QStringLiteral("items"), QStringLiteral("stored"));
            m_refusing = DamageTools::sqlite(m_path,
                QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON pref_values WHEN NEW.value = 'refused' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
            m_prefs.setLazyFailureListener(&m_owner, [this](const QString& error) { m_heard << error; });
        }
        bool refuses() const { return m_refusing.isEmpty(); }
        std::tuple<const QString&, PreferenceStore&, QStringList&> parts() { return {m_path, m_prefs, m_heard}; }

    private:
        QTemporaryDir m_dir;
        QString m_path;
        PreferenceStore m_prefs;
        QString m_refusing;
        QObject m_owner;
        QStringList m_heard;
    };

    // A few megabytes, different for each k: a commit that takes a while.
    static QString bigText(int k) { return QStringLiteral("[\"Articolo %1\"]").arg(k).repeated(150'000); }

private:
    // Returns once the event loop has run its pending zero timers.
    static void waitOneTurn()
    {
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child-set") == 0) {
        QCoreApplication app(argc, argv);
        PreferenceStore prefs(QString::fromLocal8Bit(argv[2]));
        prefs.setString(QStringLiteral("durable"), QString::fromLocal8Bit(argv[3]));
        std::printf("SET-RETURNED\n");
        std::fflush(stdout);
        for (;;)
            ::pause(); // wait to be killed
    }
    if (argc == 4 && qstrcmp(argv[1], "--child-set-lazily") == 0) {
        QCoreApplication app(argc, argv);
        PreferenceStore prefs(QString::fromLocal8Bit(argv[2]));
        prefs.setStringsLazily({{QStringLiteral("categoryItems"), QString::fromLocal8Bit(argv[3])}});
        prefs.setString(QStringLiteral("sale_in_flight"), QStringLiteral("{}"));
        // Killed once the helper's sync time has passed.
        QTimer::singleShot(PreferenceStore::LazySyncMs, &app, [] {
            std::printf("SYNC-TIME-PASSED\n");
            std::fflush(stdout);
        });
        return app.exec();
    }
    if (argc == 3 && qstrcmp(argv[1], "--child-lazy-sale-kill") == 0) {
        QCoreApplication app(argc, argv);
        PreferenceStore prefs(QString::fromLocal8Bit(argv[2]));
        for (int k = 0; k < 3; ++k)
            prefs.setStringsLazily({{QStringLiteral("lazy%1").arg(k), TestPreferenceStore::bigText(k)}});
        prefs.setString(QStringLiteral("sale_in_flight"), QStringLiteral("{}"));
        std::printf("SALE-COMMITTED\n");
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    if (argc == 3 && qstrcmp(argv[1], "--child-suspend") == 0) {
        // A transaction left open while the loop runs, as a co_await inside it would.
        QCoreApplication app(argc, argv);
        PreferenceStore prefs(QString::fromLocal8Bit(argv[2]));
        PreferenceStore::Transaction t(prefs);
        prefs.setString(QStringLiteral("suspended"), QStringLiteral("yes"));
        QTimer::singleShot(100, &app, [] { QCoreApplication::exit(0); });
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestPreferenceStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preference_store.moc"
