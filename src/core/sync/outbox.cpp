/*
 * Queues this till's events in SQLite until they are sent, and keeps those received from the
 * server beside them. append() adds a row, pending() reads the oldest ones without marking them,
 * and removeSent() deletes them after delivery, so an event whose sending fails can be read again.
 * In the other direction storeReceived() writes events and the version reached together, and
 * pulledVersion() gives that version back. Failed statements are thrown as AppError with the
 * driver's text.
 */
#include "outbox.h"

#include "common/app_error.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace
{
// AUTOINCREMENT keeps SQLite from reusing a number: after events 1 to 3 are sent and deleted, the
// next is 4, not 1. A table that exists is skipped, so a column changed here does not reach a
// database already created.
const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS outbox ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " event_id TEXT NOT NULL UNIQUE,"
    " till TEXT NOT NULL,"
    " at TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " payload TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS inbox ("
    " version INTEGER PRIMARY KEY,"
    " event_id TEXT NOT NULL UNIQUE,"
    " till TEXT NOT NULL,"
    " seq INTEGER NOT NULL,"
    " at TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " payload TEXT NOT NULL,"
    " applied INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sync_state ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL)",
};

[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw AppError(QStringLiteral("%1: %2").arg(what, error.text()));
}

void run(QSqlQuery& q, const QString& what)
{
    if (!q.exec())
        fail(what, q.lastError());
}

void run(QSqlDatabase& db, const QString& sql, const QString& what)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(what, q.lastError());
}

// One local transaction, rolled back unless committed.
class LocalTransaction
{
public:
    explicit LocalTransaction(QSqlDatabase& db)
        : m_db(db)
    {
        if (!m_db.transaction())
            fail(QStringLiteral("Transazione locale non aperta"), m_db.lastError());
    }
    // Runs on an exception too, and also after a failed commit(), since m_done is set only once
    // the commit has succeeded.
    ~LocalTransaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void commit()
    {
        if (!m_db.commit())
            fail(QStringLiteral("Transazione locale non registrata"), m_db.lastError());
        m_done = true;
    }

private:
    QSqlDatabase& m_db;
    bool m_done = false;
};

// Qt names each connection; one of its own per outbox, whatever the thread.
QString newConnectionName()
{
    return QStringLiteral("lirenza-sync-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

Outbox::Outbox(const QString& databasePath)
    : m_connection(newConnectionName())
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(databasePath);
    if (!m_db.open())
        fail(QStringLiteral("Database locale non aperto"), m_db.lastError());
    // The time-out comes first so that later statements wait up to 10 seconds for another
    // connection's lock. With WAL, synchronous=FULL syncs the log at each commit, so that a
    // committed event survives a power cut.
    run(m_db, QStringLiteral("PRAGMA busy_timeout=10000"), QStringLiteral("Database locale"));
    run(m_db, QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("Database locale"));
    run(m_db, QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("Database locale"));
    createTables(m_db);
}

Outbox::~Outbox()
{
    m_db.close();
    // Qt wants no handle left on a connection when it is removed, so the member gives up its own
    // before removeDatabase().
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

void Outbox::createTables(QSqlDatabase& db)
{
    for (const char* sql : kTables)
        run(db, QString::fromLatin1(sql), QStringLiteral("Tabelle della sincronizzazione non create"));
}

qint64 Outbox::append(
    QSqlDatabase& db, const QString& till, const QString& kind, const QByteArray& payload, const QDateTime& at)
{
    // Checked before the insert, so a bad payload leaves the database untouched. Empty text is
    // refused, and so is valid JSON that is not an object, such as [1].
    QJsonParseError error{};
    if (!QJsonDocument::fromJson(payload, &error).isObject())
        throw AppError(QStringLiteral("Evento \"%1\" non valido: il contenuto non è un oggetto JSON").arg(kind));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO outbox (event_id, till, at, kind, payload) VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    q.addBindValue(till);
    // A time of 10:30:00.250 at +02:00 is stored as 08:30:00.250Z, after its date.
    q.addBindValue(at.toUTC().toString(Qt::ISODateWithMs));
    q.addBindValue(kind);
    q.addBindValue(QString::fromUtf8(payload));
    run(q, QStringLiteral("Evento non registrato"));
    return q.lastInsertId().toLongLong();
}

qint64 Outbox::append(const QString& till, const QString& kind, const QByteArray& payload)
{
    LocalTransaction transaction(m_db);
    const qint64 seq = append(m_db, till, kind, payload);
    transaction.commit();
    return seq;
}

std::vector<Outbox::Event> Outbox::pending(int limit)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT seq, event_id, till, at, kind, payload FROM outbox ORDER BY seq LIMIT ?"));
    q.addBindValue(limit);
    run(q, QStringLiteral("Eventi da inviare non letti"));
    std::vector<Event> events;
    while (q.next()) {
        events.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString(), q.value(5).toString().toUtf8()});
    }
    return events;
}

qint64 Outbox::pendingCount()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM outbox")) || !q.next())
        fail(QStringLiteral("Eventi da inviare non contati"), q.lastError());
    return q.value(0).toLongLong();
}

void Outbox::removeSent(qint64 seq)
{
    QSqlQuery q(m_db);
    // Takes in the lower numbers as well: with 3, 4 and 5 queued, removeSent(4) leaves 5. Events
    // appended while a batch was being sent have higher numbers and stay.
    q.prepare(QStringLiteral("DELETE FROM outbox WHERE seq <= ?"));
    q.addBindValue(seq);
    run(q, QStringLiteral("Eventi inviati non tolti dalla coda"));
}

qint64 Outbox::pulledVersion()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT value FROM sync_state WHERE key = 'pulled_version'")))
        fail(QStringLiteral("Stato della sincronizzazione non letto"), q.lastError());
    // The row first appears with storeReceived(); until then the answer is 0.
    return q.next() ? q.value(0).toLongLong() : 0;
}

void Outbox::storeReceived(const std::vector<Received>& events, qint64 upToVersion)
{
    LocalTransaction transaction(m_db);
    QSqlQuery q(m_db);
    // A version or event_id already in the inbox is skipped, so storing the same batch again adds
    // no duplicates.
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO inbox (version, event_id, till, seq, at, kind, payload)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const Received& r : events) {
        q.addBindValue(r.version);
        q.addBindValue(r.event.eventId);
        q.addBindValue(r.event.till);
        q.addBindValue(r.event.seq);
        q.addBindValue(r.event.at);
        q.addBindValue(r.event.kind);
        q.addBindValue(QString::fromUtf8(r.event.payload));
        run(q, QStringLiteral("Evento ricevuto non registrato"));
    }
    QSqlQuery cursor(m_db);
    // Written even when events is empty, and may pass the last one stored: versions 5 and 6 with
    // upToVersion 8 leave two rows and a pulledVersion() of 8. It shares the transaction because a
    // version saved without its events would count them as read.
    cursor.prepare(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('pulled_version', ?)"
                                  " ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    cursor.addBindValue(QString::number(upToVersion));
    run(cursor, QStringLiteral("Stato della sincronizzazione non registrato"));
    transaction.commit();
}

std::vector<Outbox::Received> Outbox::received()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT version, event_id, till, seq, at, kind, payload FROM inbox ORDER BY version")))
        fail(QStringLiteral("Eventi ricevuti non letti"), q.lastError());
    std::vector<Received> events;
    while (q.next()) {
        // The inner braces follow the member order of Event, where seq comes first, while the
        // query returns it as column 3.
        events.push_back({q.value(0).toLongLong(),
            {q.value(3).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(4).toString(),
                q.value(5).toString(), q.value(6).toString().toUtf8()}});
    }
    return events;
}
