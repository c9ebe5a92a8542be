#pragma once

#include "outbox.h"
#include "pg_link.h"
#include "shop_server_config.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The bounds of the sync. timeout bounds every connection and statement;
// poll is how often the worker looks again with no notification (it also
// retries a server it could not reach); batch is how many events one
// statement carries.
struct SyncTuning {
    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds poll{15000};
    int batch = 200;
};

// Where the sync stands, as the app bar shows it.
enum class SyncState {
    Connecting, // started, not yet through a first pass
    Connected, // the last pass reached the server and finished
    Offline, // the server cannot be reached; the outbox waits
    Failing, // the server answered with an error, or the local database failed
};

// The steps of a pass where a crash leaves a different state behind; a
// probe is told of each (on the worker's thread), the kill-point tests end
// the process there.
enum class SyncStep {
    Sent, // the server has committed a batch; the outbox still holds it
    Removed, // the batch has left the outbox
    Fetched, // events read from the server, not yet stored locally
    Stored, // stored locally with the version read up to
};

// Lives on the sync thread (SyncService owns both) with its own connection
// to the server and its own to the local database. A pass: hello (the
// till's last contact), the outbox sent in order, batch by batch, then the
// others' events pulled after the last version read. A pass starts on a
// notification from another till, on wake() (new events in the outbox), on
// the poll timer, and once at begin().
class SyncWorker : public QObject
{
    Q_OBJECT
public:
    using Probe = std::function<void(SyncStep step, qint64 events)>;

    SyncWorker(ShopServerConfig config, QString password, QString databasePath, SyncTuning tuning,
        const std::atomic<bool>* stop);
    ~SyncWorker() override;
    void setProbe(Probe probe) { m_probe = std::move(probe); }

    // Slots called through the thread's event loop.
    void begin();
    void finish();
    void wake();
    void takeInvoiceNumber(quint64 request, int year);

signals:
    void stateChanged(int state, const QString& error); // a SyncState
    void pendingChanged(qint64 pending);
    void passFinished(qint64 sent, qint64 pulled);
    void invoiceNumberTaken(quint64 request, int number, const QString& error);

private:
    void schedulePass();
    void pass();
    void open();
    void drop();
    qint64 push();
    qint64 pull();
    void onReadable();
    void setState(SyncState state, const QString& error = {});
    void reportPending();
    void step(SyncStep s, qint64 events)
    {
        if (m_probe)
            m_probe(s, events);
    }

    ShopServerConfig m_config;
    SyncTuning m_tuning;
    QString m_databasePath;
    const std::atomic<bool>* m_stop;
    PgLink m_link;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_poll;
    bool m_passQueued = false;
    std::optional<SyncState> m_state;
    QString m_error;
    Probe m_probe;
};
