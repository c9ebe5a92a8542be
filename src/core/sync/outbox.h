#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <vector>

// The till's side of the shop's shared store, in the shop's own SQLite
// database: the outbox of what this till did that the others must see, the
// inbox of what the others did, and how far the inbox has read the server.
// An event enters the outbox in the same local transaction as what it
// records (append() on the caller's connection); the sync worker sends the
// outbox in order and removes what the server has taken.
class Outbox
{
public:
    struct Event {
        qint64 seq = 0; // the till's own numbering, in the order of the local commits
        QString eventId; // UUID
        QString till;
        QString at; // ISO 8601, UTC, milliseconds
        QString kind;
        QByteArray payload; // JSON text
    };
    struct Received {
        qint64 version = 0; // the server's numbering of every event of the shop
        Event event;
    };

    // Opens its own connection to the database file and creates the tables
    // when missing. Throws AppError.
    explicit Outbox(const QString& databasePath);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    static void createTables(QSqlDatabase& db);
    // Adds an event inside the caller's open transaction; returns its seq.
    // payload must be a JSON object. Throws AppError.
    static qint64 append(QSqlDatabase& db, const QString& till, const QString& kind, const QByteArray& payload,
        const QDateTime& at = QDateTime::currentDateTimeUtc());
    // The same in a transaction of its own.
    qint64 append(const QString& till, const QString& kind, const QByteArray& payload);

    std::vector<Event> pending(int limit);
    qint64 pendingCount();
    // The server has every event up to seq: they leave the outbox.
    void removeSent(qint64 seq);

    // The last server version read.
    qint64 pulledVersion();
    // Stores what was read from the server (the others' events; this till's
    // own are not kept twice) and the version read up to, in one transaction.
    void storeReceived(const std::vector<Received>& events, qint64 upToVersion);
    std::vector<Received> received();

    QSqlDatabase& database() { return m_db; }

private:
    QString m_connection;
    QSqlDatabase m_db;
};
