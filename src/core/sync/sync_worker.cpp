/*
 * Sends the outbox to the server and pulls the other tills' events, one pass at a time on the sync
 * thread. The timer calls pass() directly, while wake() and notifications queue it through
 * schedulePass(). Invoice numbers share the same link between passes. A lost link is dropped, and
 * the next pass or invoice request opens it again. A batch leaves the outbox only after the server
 * has taken it, and pulled events are stored along with the version reached.
 */
#include "sync_worker.h"

#include "sync_log.h"

#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

const QByteArray kChannel = QByteArrayLiteral("shop_events");

// Each event once: one already on the server (sent again after an answer
// that never came back) is skipped, and its effects with it. The rows go in
// in the till's order, so the server's versions follow it.
const QByteArray kInsertEvents
    = QByteArrayLiteral("INSERT INTO shop.events (event_id, till, seq, at, kind, payload)"
                        " SELECT e.event_id, e.till, e.seq, e.at, e.kind, e.payload"
                        " FROM jsonb_to_recordset($1::jsonb)"
                        "  AS e (event_id uuid, till text, seq bigint, at timestamptz, kind text, payload jsonb)"
                        " ORDER BY e.seq"
                        " ON CONFLICT (event_id) DO NOTHING");

// The till's own events come back without their payload: only their
// version matters, to move past them.
const QByteArray kPullEvents
    = QByteArrayLiteral("SELECT version, event_id, till, seq,"
                        " to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), kind,"
                        " CASE WHEN till = shop.my_till() THEN NULL ELSE payload::text END"
                        " FROM shop.events WHERE version > $1::bigint ORDER BY version LIMIT $2::int");

QString invoiceFailure(const QString& reason)
{
    return QStringLiteral("Impossibile avere il numero della fattura dal server del negozio (%1). "
                          "La fattura non può essere emessa senza collegamento: controlla la rete e riprova.")
        .arg(reason);
}
} // namespace

// m_link is built from m_config, not from the moved-from parameter, so m_config must stay declared
// before it. The timer is a child of the worker and so follows it in moveToThread().
SyncWorker::SyncWorker(
    ShopServerConfig config, QString password, QString databasePath, SyncTuning tuning, const std::atomic<bool>* stop)
    : m_config(std::move(config))
    , m_tuning(tuning)
    , m_databasePath(std::move(databasePath))
    , m_stop(stop)
    , m_link(m_config.linkParameters(password, tuning.timeout), tuning.timeout, stop)
    , m_poll(this)
{
    m_poll.setInterval(tuning.poll);
    connect(&m_poll, &QTimer::timeout, this, &SyncWorker::pass);
}

SyncWorker::~SyncWorker() = default;

void SyncWorker::begin()
{
    try {
        // Made here and not in the constructor, so that it is created on the sync thread. If it
        // fails, the timer is not started and a pass returns at once, but invoice numbers can
        // still be asked for.
        m_outbox = std::make_unique<Outbox>(m_databasePath);
    } catch (const AppError& e) {
        setState(SyncState::Failing, e.message());
        return;
    }
    m_poll.start();
    reportPending();
    pass();
}

void SyncWorker::finish()
{
    m_poll.stop();
    drop();
    m_outbox.reset();
}

void SyncWorker::wake()
{
    reportPending();
    schedulePass();
}

void SyncWorker::schedulePass()
{
    // Several wakes or notifications before the queued pass runs collapse into one.
    if (m_passQueued)
        return;
    m_passQueued = true;
    QMetaObject::invokeMethod(this, &SyncWorker::pass, Qt::QueuedConnection);
}

void SyncWorker::open()
{
    drop();
    m_link.open();
    const PgRows me = m_link.exec("SELECT shop.hello()");
    // The server names the till this role belongs to; on a mismatch the link is closed before any
    // event goes out on it.
    if (me.text(0, 0) != m_config.till) {
        const QString other = me.text(0, 0);
        drop();
        throw PgError(QStringLiteral("Il ruolo %1 appartiene alla cassa \"%2\", non a \"%3\"")
                          .arg(m_config.role, other, m_config.till),
            false);
    }
    // Listening starts before the first pull: an event committed earlier is found by that pull, a
    // later one raises a notification.
    m_link.exec("LISTEN " + kChannel);
    m_notifier = std::make_unique<QSocketNotifier>(m_link.socket(), QSocketNotifier::Read, this);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SyncWorker::onReadable);
}

void SyncWorker::drop()
{
    // The notifier goes before its socket does.
    m_notifier.reset();
    m_link.close();
}

void SyncWorker::pass()
{
    // Cleared first, so that onReadable() at the end can queue another pass.
    m_passQueued = false;
    if (!m_outbox)
        return;
    try {
        if (!m_link.isOpen())
            open();
        else
            m_link.exec("SELECT shop.hello()");
        const qint64 sent = push();
        const qint64 pulled = pull();
        setState(SyncState::Connected);
        emit passFinished(sent, pulled);
    } catch (const PgError& e) {
        // An error that did not lose the link leaves it open for the next pass.
        if (e.linkLost())
            drop();
        setState(e.linkLost() ? SyncState::Offline : SyncState::Failing, e.message());
    } catch (const AppError& e) {
        setState(SyncState::Failing, e.message());
    } catch (const std::exception& e) {
        setState(SyncState::Failing, QString::fromUtf8(e.what()));
    }
    reportPending();
    // What arrived while the pass ran may be newer than what it pulled.
    if (m_link.isOpen())
        onReadable();
}

// Loops until the outbox is empty: 450 events with a batch of 200 go as 200, 200 and 50, and a
// fourth read ends it. A failed insert leaves its batch in the outbox for the next pass, and the
// server skips what it already has.
qint64 SyncWorker::push()
{
    qint64 sent = 0;
    for (;;) {
        const std::vector<Outbox::Event> events = m_outbox->pending(m_tuning.batch);
        if (events.empty())
            return sent;
        Json rows = Json::array();
        for (const Outbox::Event& e : events) {
            // The payload is parsed so that it travels as nested JSON and not as a quoted string;
            // a malformed one throws and ends the pass as Failing.
            rows.push_back({{"event_id", e.eventId.toStdString()}, {"till", e.till.toStdString()}, {"seq", e.seq},
                {"at", e.at.toStdString()}, {"kind", e.kind.toStdString()},
                {"payload", Json::parse(e.payload.toStdString())}});
        }
        m_link.exec(kInsertEvents, {QByteArray::fromStdString(rows.dump())});
        step(SyncStep::Sent, qint64(events.size()));
        m_outbox->removeSent(events.back().seq);
        step(SyncStep::Removed, qint64(events.size()));
        sent += qint64(events.size());
        reportPending();
    }
}

qint64 SyncWorker::pull()
{
    qint64 pulled = 0;
    qint64 version = m_outbox->pulledVersion();
    for (;;) {
        const PgRows rows = m_link.exec(kPullEvents, {QByteArray::number(version), QByteArray::number(m_tuning.batch)});
        if (rows.size() == 0)
            return pulled;
        std::vector<Outbox::Received> others;
        for (int r = 0; r < rows.size(); ++r) {
            version = rows.number(r, 0);
            if (rows.isNull(r, 6))
                continue;
            others.push_back({version,
                {rows.number(r, 3), rows.text(r, 1), rows.text(r, 2), rows.text(r, 4), rows.text(r, 5),
                    rows.value(r, 6)}});
        }
        step(SyncStep::Fetched, qint64(others.size()));
        // Called even when others is empty, so that the version still moves past a page of the
        // till's own events.
        m_outbox->storeReceived(others, version);
        step(SyncStep::Stored, qint64(others.size()));
        pulled += qint64(others.size());
        // A short page is the last one; with exactly 400 rows and a batch of 200, a third, empty
        // read ends the loop.
        if (rows.size() < m_tuning.batch)
            return pulled;
    }
}

// Runs from the notifier and also after a pass, because libpq may have read notifications off the
// socket during a statement, and the notifier would not fire for those.
void SyncWorker::onReadable()
{
    try {
        bool others = false;
        for (const PgLink::Notification& n : m_link.takeNotifications())
            others = others || (n.channel == kChannel && !n.own);
        if (others)
            schedulePass();
    } catch (const PgError& e) {
        drop();
        setState(SyncState::Offline, e.message());
    }
}

// A PgError answers the request too, with number 0 and a message; an empty message means success.
void SyncWorker::takeInvoiceNumber(quint64 request, int year)
{
    try {
        if (!m_link.isOpen())
            open();
        const PgRows rows = m_link.exec("SELECT shop.next_invoice_number($1::int)", {QByteArray::number(year)});
        emit invoiceNumberTaken(request, int(rows.number(0, 0)), {});
    } catch (const PgError& e) {
        if (e.linkLost()) {
            drop();
            setState(SyncState::Offline, e.message());
        }
        emit invoiceNumberTaken(request, 0, invoiceFailure(e.message()));
    }
}

void SyncWorker::setState(SyncState state, const QString& error)
{
    // Stopping cuts a pass short: that is no state of the sync.
    if ((m_state == state && m_error == error) || (m_stop && m_stop->load()))
        return;
    // Polls that keep failing with the same text log it once; a Connected in between clears
    // m_error, so the next failure is logged again.
    if (!error.isEmpty() && error != m_error)
        qCWarning(lcSync).noquote() << "Sincronizzazione con il server del negozio:" << error;
    m_state = state;
    m_error = error;
    emit stateChanged(int(state), error);
}

void SyncWorker::reportPending()
{
    if (!m_outbox)
        return;
    try {
        emit pendingChanged(m_outbox->pendingCount());
    } catch (const AppError& e) {
        setState(SyncState::Failing, e.message());
    }
}
