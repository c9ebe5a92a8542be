/*
 * Copies a live SQLite preference database to a file or to memory, and reads such a copy back to
 * check it and count its contents. Both copy functions go through copyInto, which holds one read
 * transaction on the source while the backup API moves the pages. Both readCopy overloads end in
 * readOpen, which runs the integrity check before it trusts the schema version or the rows.
 * Connections, statements and backups are held by owners that release them on an exception;
 * failures are reported as AppError.
 */
#include "shop_snapshot.h"

#include "common/app_error.h"
#include "invoices/client_store.h"
#include "storage/record_store.h"

#include <QSet>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sqlite3.h>

namespace
{
struct Closer {
    // sqlite3_close_v2 also accepts a connection that still has open statements and frees it once
    // they are finalized.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

// The handle is null when SQLite could not even allocate the connection; there is then no
// connection to ask for a message.
AppError failure(const QString& what, sqlite3* db)
{
    return AppError(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(db ? sqlite3_errmsg(db) : "memoria esaurita")));
}

Db open(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // Owned before rc is looked at: a failed open usually still returns a handle, which holds the
    // error text and must be closed.
    Db db(raw);
    if (rc != SQLITE_OK)
        throw failure(QStringLiteral("Apertura di %1 non riuscita").arg(path), db.get());
    // In milliseconds: a statement waits up to 10 seconds for a lock before it fails as busy.
    sqlite3_busy_timeout(db.get(), 10000);
    return db;
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(QString::fromUtf8(sql), db);
}

// Finalizes the statement when it leaves scope. A null stmt, as left by a failed prepare, is
// harmless to finalize. Do not copy one, since both copies would finalize the same statement.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Every row of prefs whose key is wanted, as (key, type, value).
void forRows(sqlite3* db, const std::function<bool(const QString&)>& wanted,
    const std::function<void(const QString&, const QString&, const QByteArray&)>& visit)
{
    Statement s;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &s.stmt, nullptr) != SQLITE_OK)
        throw failure(QStringLiteral("La base dati non ha le preferenze"), db);
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)));
        if (!wanted(key))
            continue;
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 1)));
        const auto* value = static_cast<const char*>(sqlite3_column_blob(s.stmt, 2));
        // The column pointers are valid until the next step, so the value is copied into a
        // QByteArray that visit can use freely.
        visit(key, type, QByteArray(value, sqlite3_column_bytes(s.stmt, 2)));
    }
    // The loop also ends on an error; SQLITE_DONE is what tells the end of the rows from a read
    // that broke off.
    if (rc != SQLITE_DONE)
        throw failure(QStringLiteral("Lettura della base dati non riuscita"), db);
}

// Invalid JSON gives a discarded value instead of an exception. It is neither object nor array, so
// readOpen leaves it out of the counts.
nlohmann::json parsed(const QByteArray& text)
{
    return nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

// "archive_x_daily_summaries" matches, while "archive_x_backup_1_daily_summaries" does not, so
// days kept in a backup key are not counted twice.
bool isArchiveOfSummaries(const QString& key)
{
    return key.startsWith(QLatin1String("archive_")) && key.endsWith(QLatin1String("_daily_summaries"))
        && !key.contains(QLatin1String("_backup_"));
}
// Copies source into the open database to, some pages a step, inside one
// read transaction of source.
void copyInto(const QString& source, sqlite3* to, const std::function<void(int, int)>& betweenSteps, int pagesPerStep)
{
    Db from = open(source, SQLITE_OPEN_READWRITE);
    // One read transaction for the whole copy: every step reads the same
    // snapshot, so a commit made meanwhile neither shows in the copy nor
    // restarts it.
    exec(from.get(), "BEGIN");
    // BEGIN alone takes no snapshot in SQLite; the first read does. This query fixes the snapshot
    // before the first page is copied.
    exec(from.get(), "SELECT count(*) FROM sqlite_master");
    // Finished whatever happens, also when betweenSteps throws (the copy
    // abandoned at the application's close).
    std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(
        sqlite3_backup_init(to, "main", from.get(), "main"), sqlite3_backup_finish);
    // sqlite3_backup_init leaves its error on the destination connection, which is why the message
    // is read from there.
    if (!backup)
        throw failure(QStringLiteral("Copia della base dati non riuscita"), to);
    int rc;
    // A step returns SQLITE_OK while pages remain and SQLITE_DONE once the last is copied. With
    // 600 pages and 256 a step, betweenSteps sees (256, 600) and (512, 600), and the third step
    // ends the loop without a call. A busy or locked database ends the loop too and becomes an
    // error below.
    while ((rc = sqlite3_backup_step(backup.get(), pagesPerStep)) == SQLITE_OK) {
        if (betweenSteps) {
            const int total = sqlite3_backup_pagecount(backup.get());
            betweenSteps(total - sqlite3_backup_remaining(backup.get()), total);
        }
    }
    // The backup has to be finished before the read transaction is closed and before the caller
    // uses the destination.
    backup.reset();
    if (rc != SQLITE_DONE) {
        const QString why = rc == SQLITE_FULL ? QStringLiteral("disco pieno") : QString::fromUtf8(sqlite3_errstr(rc));
        throw AppError(QStringLiteral("Copia della base dati non riuscita: %1").arg(why));
    }
    exec(from.get(), "COMMIT");
}

ShopSnapshot::Reading readOpen(sqlite3* db)
{
    ShopSnapshot::Reading reading;
    {
        Statement s;
        // A sound database gives the single row "ok"; otherwise the rows describe the problems, so
        // looking at the first is enough.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s.stmt, nullptr) != SQLITE_OK
            || sqlite3_step(s.stmt) != SQLITE_ROW
            || qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)), "ok") != 0)
            throw AppError(QStringLiteral("La base dati del backup è danneggiata."));
    }
    {
        Statement s;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s.stmt, nullptr) != SQLITE_OK
            || sqlite3_step(s.stmt) != SQLITE_ROW)
            throw failure(QStringLiteral("Lettura della base dati non riuscita"), db);
        reading.schemaVersion = sqlite3_column_int(s.stmt, 0);
    }
    static const QSet<QString> wanted = {QStringLiteral("categoryItems"), QStringLiteral("unsent_receipts"),
        QStringLiteral("daily_summaries"), QStringLiteral("fatture_trasmesse")};
    ShopCounts& c = reading.counts;
    forRows(
        db, [](const QString& key) { return wanted.contains(key) || isArchiveOfSummaries(key); },
        [&](const QString& key, const QString&, const QByteArray& value) {
            const auto json = parsed(value);
            if (key == QLatin1String("categoryItems") && json.is_object()) {
                // A set, because an item may be listed under several categories: {"A": ["x", "y"],
                // "B": ["y"]} counts as 2 items.
                std::set<std::string> names;
                for (const auto& list : json)
                    if (list.is_array())
                        for (const auto& name : list)
                            if (name.is_string())
                                names.insert(name.get<std::string>());
                c.items = qint64(names.size());
            } else if (key == QLatin1String("unsent_receipts") && json.is_array()) {
                c.queuedReceipts = qint64(json.size());
            } else if (key == QLatin1String("fatture_trasmesse") && json.is_array()) {
                c.invoices = qint64(json.size());
            } else if ((key == QLatin1String("daily_summaries") || isArchiveOfSummaries(key)) && json.is_object()) {
                // Added up, unlike the other counts, because the days are spread over the current
                // key and the archive keys: 3 current days and 30 archived ones give 33.
                c.closedDays += qint64(json.size());
            }
        });
    return reading;
}
} // namespace

namespace ShopSnapshot
{
void copyDatabase(
    const QString& source, const QString& target, const std::function<void(int, int)>& betweenSteps, int pagesPerStep)
{
    Db to = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copyInto(source, to.get(), betweenSteps, pagesPerStep);
    // A copy is one file: no WAL beside it.
    exec(to.get(), "PRAGMA journal_mode=DELETE");
}

QByteArray copyDatabaseToMemory(
    const QString& source, const std::function<void(int, int)>& betweenSteps, int pagesPerStep)
{
    Db to = open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    copyInto(source, to.get(), betweenSteps, pagesPerStep);
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a separate allocation that the caller must release with
    // sqlite3_free, hence the copy into bytes first.
    unsigned char* image = sqlite3_serialize(to.get(), "main", &size, 0);
    if (!image)
        throw AppError(QStringLiteral("Copia della base dati non riuscita: memoria esaurita"));
    QByteArray bytes(reinterpret_cast<const char*>(image), qsizetype(size));
    sqlite3_free(image);
    // The file format's read and write versions: 1 for a rollback journal,
    // as PRAGMA journal_mode=DELETE leaves a file (the source is WAL).
    if (bytes.size() >= 100) {
        bytes[18] = 1;
        bytes[19] = 1;
    }
    return bytes;
}

Reading readCopy(const QString& path)
{
    Db db = open(path, SQLITE_OPEN_READONLY);
    return readOpen(db.get());
}

// SQLite uses the caller's buffer and does not take ownership of it. The image must not be marked
// as WAL, because a deserialized WAL database cannot be opened; copyDatabaseToMemory sets bytes 18
// and 19 for that reason.
Reading readCopy(const QByteArray& database)
{
    Db db = open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    // Read in place, read-only: the bytes outlive the connection.
    if (sqlite3_deserialize(db.get(), "main", reinterpret_cast<unsigned char*>(const_cast<char*>(database.constData())),
            database.size(), database.size(), SQLITE_DESERIALIZE_READONLY)
        != SQLITE_OK)
        throw AppError(QStringLiteral("La base dati del backup è danneggiata."));
    return readOpen(db.get());
}

qint64 countClients(const QString& boxFolder)
{
    RecordStore store;
    const ClientStore clients = ClientStore::open(store, boxFolder);
    // Counted while the box is still open; closeAll comes after.
    const qint64 n = clients.box().length();
    store.closeAll();
    return n;
}
} // namespace ShopSnapshot
