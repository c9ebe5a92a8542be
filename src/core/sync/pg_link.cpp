/*
 * Runs libpq's non-blocking calls behind methods that return only when done, failed or out of
 * time. open() and exec() each fix one deadline at the start and hand it to waitFor() at every
 * pause, so that many short waits do not add up beyond it. A failing connection goes through
 * lose(), which closes it and throws with linkLost set; an error answered by the server leaves it
 * open. After a loss, exec() keeps failing until open() is called again.
 */
#include "pg_link.h"

#include "sync_log.h"

#include <libpq-fe.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace
{
using Clock = std::chrono::steady_clock;

// How long one wait on the socket lasts at most, so that a raised stop flag
// is seen soon.
constexpr std::chrono::milliseconds kSlice{100};

// The first line of libpq's message (its own words, often English), trimmed.
QString firstLine(const char* text)
{
    // Null counts as no message: serverText() passes it for a closed link, and libpq returns it
    // for an error field that is absent.
    QString message = QString::fromUtf8(text ? text : "").trimmed();
    return message.section(QLatin1Char('\n'), 0, 0).trimmed();
}
} // namespace

// Takes over the result: copies share it, and the last one frees it with PQclear.
PgRows::PgRows(pg_result* result)
    : m_result(result, PQclear)
{
}

int PgRows::size() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

int PgRows::columns() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

bool PgRows::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QByteArray PgRows::value(int row, int column) const
{
    // SQL null comes back as a null QByteArray, an empty text as an empty but non-null one.
    if (isNull(row, column))
        return {};
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

PgLink::PgLink(Parameters parameters, std::chrono::milliseconds timeout, const std::atomic<bool>* stop)
    : m_parameters(std::move(parameters))
    , m_timeout(timeout)
    , m_stop(stop)
{
}

PgLink PgLink::fromConnectionString(const QByteArray& conninfo, std::chrono::milliseconds timeout)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &error);
    if (!options) {
        QString text = firstLine(error);
        PQfreemem(error);
        throw PgError(QStringLiteral("Parametri di collegamento non validi: %1").arg(text), true);
    }
    Parameters parameters;
    // libpq lists every option it knows; those the string does not set have no value and are left
    // out, so that its own defaults apply on connecting. The strings are copied before the list is
    // freed.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val)
            parameters.emplace_back(o->keyword, o->val);
    }
    PQconninfoFree(options);
    return PgLink(std::move(parameters), timeout);
}

// The source is left without a connection, so its destructor does not finish the one taken over.
PgLink::PgLink(PgLink&& other) noexcept
    : m_parameters(std::move(other.m_parameters))
    , m_timeout(other.m_timeout)
    , m_stop(other.m_stop)
    , m_conn(std::exchange(other.m_conn, nullptr))
{
}

PgLink::~PgLink()
{
    close();
}

bool PgLink::isOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

qintptr PgLink::socket() const
{
    return m_conn ? PQsocket(m_conn) : -1;
}

void PgLink::close()
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

QString PgLink::serverText() const
{
    return firstLine(m_conn ? PQerrorMessage(m_conn) : nullptr);
}

void PgLink::lose(const QString& what)
{
    // Read before close(), because the message belongs to the connection being freed.
    QString detail = serverText();
    close();
    throw PgError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail), true);
}

void PgLink::waitFor(Wait what, Clock::time_point deadline)
{
    const qintptr fd = socket();
    if (fd < 0)
        lose(QStringLiteral("Collegamento con il server del negozio interrotto"));
    for (;;) {
        if (m_stop && m_stop->load())
            lose(QStringLiteral("Sincronizzazione fermata"));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            lose(QStringLiteral("Il server del negozio non ha risposto entro %1 secondi")
                     .arg(m_timeout.count() / 1000.0));
        // With 250 ms left, the waits last at most 100, 100 and 50 ms, and the stop flag is looked
        // at before each.
        const int slice = int(std::min(left, kSlice).count());
#ifdef Q_OS_WIN
        WSAPOLLFD p{};
        p.fd = SOCKET(fd);
        p.events = what == Wait::Read ? POLLRDNORM : POLLWRNORM;
        const int ready = WSAPoll(&p, 1, slice);
#else
        pollfd p{};
        p.fd = int(fd);
        p.events = what == Wait::Read ? POLLIN : POLLOUT;
        const int ready = ::poll(&p, 1, slice);
#endif
        // An error or hang-up on the socket also counts as ready; the libpq call that follows then
        // meets it. When the slice runs out (0) or a signal interrupts the wait, the loop goes
        // round again.
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            lose(QStringLiteral("Errore di rete con il server del negozio"));
    }
}

void PgLink::open()
{
    close();
    const auto deadline = Clock::now() + m_timeout;
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : m_parameters) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    // The null entries end the two lists. The pointers borrow from m_parameters, which must not
    // change during the call.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keywords.data(), values.data(), 0);
    if (!m_conn)
        throw PgError(QStringLiteral("Memoria insufficiente per il collegamento"), true);
    if (PQstatus(m_conn) == CONNECTION_BAD)
        lose(QStringLiteral("Impossibile collegarsi al server del negozio"));
    // The first wait is for writing: the TCP connection is being made.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            lose(QStringLiteral("Impossibile collegarsi al server del negozio"));
        // waitFor() asks for the socket afresh each time, since libpq may change it while
        // connecting, for instance when it tries another address.
        waitFor(state == PGRES_POLLING_READING ? Wait::Read : Wait::Write, deadline);
        state = PQconnectPoll(m_conn);
    }
    // From here on sending does not block: what the socket does not take at once stays queued for
    // PQflush() in exec().
    if (PQsetnonblocking(m_conn, 1) != 0)
        lose(QStringLiteral("Impossibile collegarsi al server del negozio"));
}

PgRows PgLink::exec(const QByteArray& sql, const QList<QByteArray>& parameters)
{
    if (!isOpen())
        lose(QStringLiteral("Nessun collegamento con il server del negozio"));
    const auto deadline = Clock::now() + m_timeout;
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const QByteArray& p : parameters)
        values.push_back(p.isNull() ? nullptr : p.constData());
    if (!PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        lose(QStringLiteral("Invio al server del negozio non riuscito"));
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
            lose(QStringLiteral("Invio al server del negozio non riuscito"));
        waitFor(Wait::Write, deadline);
    }
    PgRows rows;
    QString failure;
    QByteArray sqlState;
    for (;;) {
        while (PQisBusy(m_conn)) {
            waitFor(Wait::Read, deadline);
            if (!PQconsumeInput(m_conn))
                lose(QStringLiteral("Collegamento con il server del negozio interrotto"));
        }
        // PQgetResult() must be called until it returns null before another statement can be sent,
        // so the first error is kept and thrown only after the loop.
        pg_result* result = PQgetResult(m_conn);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            rows = PgRows(result);
        } else {
            if (failure.isEmpty()) {
                failure = firstLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
                if (failure.isEmpty())
                    failure = firstLine(PQresultErrorMessage(result));
                sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            }
            PQclear(result);
        }
    }
    // Comes before the failure check: a connection cut midway can also yield an error result, and
    // that must be reported as a lost link, not as a refusal by the server.
    if (PQstatus(m_conn) != CONNECTION_OK)
        lose(QStringLiteral("Collegamento con il server del negozio interrotto"));
    if (!failure.isEmpty()) {
        qCWarning(lcSync).noquote() << "Il server del negozio ha rifiutato un'istruzione:" << sqlState << failure;
        throw PgError(QStringLiteral("Il server del negozio ha risposto: %1").arg(failure), false, sqlState);
    }
    return rows;
}

std::vector<PgLink::Notification> PgLink::takeNotifications()
{
    std::vector<Notification> found;
    if (!isOpen())
        return found;
    if (!PQconsumeInput(m_conn))
        lose(QStringLiteral("Collegamento con il server del negozio interrotto"));
    const int me = PQbackendPID(m_conn);
    // Notifications that came in while exec() was reading wait inside libpq and are returned here
    // too.
    while (PGnotify* n = PQnotifies(m_conn)) {
        found.push_back({QByteArray(n->relname), QByteArray(n->extra), n->be_pid == me});
        PQfreemem(n);
    }
    return found;
}
