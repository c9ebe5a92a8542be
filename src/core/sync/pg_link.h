#pragma once

#include "common/app_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

// A failure talking to the shop's server. linkLost: the connection is gone
// (refused, timed out, cut): nothing of a statement whose answer did not
// arrive is known, and the link must be opened again. Otherwise the server
// answered with an error (sqlState holds its code) and the link stays usable.
class PgError : public AppError
{
public:
    PgError(QString message, bool linkLost, QByteArray sqlState = {})
        : AppError(std::move(message))
        , m_linkLost(linkLost)
        , m_sqlState(std::move(sqlState))
    {
    }
    bool linkLost() const { return m_linkLost; }
    const QByteArray& sqlState() const { return m_sqlState; }

private:
    bool m_linkLost;
    QByteArray m_sqlState;
};

// The rows of one answer, as text (libpq's text format).
class PgRows
{
public:
    PgRows() = default;
    explicit PgRows(pg_result* result);
    int size() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    qint64 number(int row, int column) const { return value(row, column).toLongLong(); }

private:
    std::shared_ptr<pg_result> m_result;
};

// One connection to PostgreSQL through libpq, used from one thread. Every
// step is bounded: the connection (TCP, TLS, authentication) and each
// statement by the time-out given, waiting on the socket without blocking
// the process, and cut short when the stop flag is raised. A statement that
// outlives its bound is cancelled and the connection dropped.
class PgLink
{
public:
    using Parameters = std::vector<std::pair<QByteArray, QByteArray>>;

    // parameters: libpq's keywords and values (host, port, dbname, user,
    // password, sslmode, ...); a password is never logged or shown.
    PgLink(Parameters parameters, std::chrono::milliseconds timeout, const std::atomic<bool>* stop = nullptr);
    // A libpq connection string ("host=... user=..."), for the tools and the tests.
    static PgLink fromConnectionString(const QByteArray& conninfo, std::chrono::milliseconds timeout);
    PgLink(PgLink&& other) noexcept;
    PgLink& operator=(PgLink&&) = delete;
    ~PgLink();

    void open();
    void close();
    bool isOpen() const;

    // One statement with its parameters ($1, $2, ... as text; a null
    // QByteArray is SQL null). Throws PgError.
    PgRows exec(const QByteArray& sql, const QList<QByteArray>& parameters = {});

    // Notifications (LISTEN) that have arrived, as (channel, payload), each
    // with whether this connection sent it. Reads what the socket holds
    // without waiting.
    struct Notification {
        QByteArray channel;
        QByteArray payload;
        bool own = false;
    };
    std::vector<Notification> takeNotifications();
    // The socket, to watch for notifications between statements (-1 when closed).
    qintptr socket() const;

private:
    enum class Wait { Read, Write };
    void waitFor(Wait what, std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void lose(const QString& what);
    QString serverText() const;

    Parameters m_parameters;
    std::chrono::milliseconds m_timeout;
    const std::atomic<bool>* m_stop;
    pg_conn* m_conn = nullptr;
};
