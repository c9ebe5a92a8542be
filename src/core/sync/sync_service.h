#pragma once

#include "sync_worker.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>

// One invoice number asked of the worker, answered once.
class InvoiceNumberRequest : public QObject
{
    Q_OBJECT
signals:
    void answered(int number, const QString& error);
};

// The shop's server, as the rest of the application sees it: the sync
// worker on a thread of its own, started and stopped with this object, and
// where the sync stands (for the app bar). Lives on the UI thread.
class SyncService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(qint64 pending READ pending NOTIFY pendingChanged)
public:
    enum class State { Connecting, Connected, Offline, Failing };
    Q_ENUM(State)

    // databasePath: the shop's SQLite database, where the outbox is.
    SyncService(ShopServerConfig config, QString password, QString databasePath, SyncTuning tuning = {},
        QObject* parent = nullptr);
    ~SyncService() override;

    // Told of the worker's steps, on its thread; set before start().
    void setProbe(SyncWorker::Probe probe);
    void start();
    // New events are in the outbox: send them now.
    void wake();
    // The shop's next invoice number for the year. Throws AppError with a
    // message for the screen when the server cannot be reached or refuses.
    QCoro::Task<int> takeInvoiceNumber(int year);

    State state() const { return m_state; }
    QString error() const { return m_error; }
    qint64 pending() const { return m_pending; }

signals:
    void stateChanged();
    void pendingChanged();
    void passFinished(qint64 sent, qint64 pulled);

private:
    std::atomic<bool> m_stop{false};
    QThread m_thread;
    SyncWorker* m_worker;
    bool m_started = false;
    State m_state = State::Connecting;
    QString m_error;
    qint64 m_pending = 0;
    quint64 m_lastRequest = 0;
    QHash<quint64, QPointer<InvoiceNumberRequest>> m_requests;
};
