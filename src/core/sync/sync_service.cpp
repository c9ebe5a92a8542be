/*
 * Runs a SyncWorker on a thread of its own and mirrors its signals into members read on the UI
 * thread. Once started, calls reach the worker as queued invocations and its answers return as
 * queued signals; the atomic stop flag is the one thing both threads touch directly.
 */
#include "sync_service.h"

#include "common/app_error.h"

#include <QCoroSignal>
#include <memory>

SyncService::SyncService(
    ShopServerConfig config, QString password, QString databasePath, SyncTuning tuning, QObject* parent)
    : QObject(parent)
    , m_worker(new SyncWorker(std::move(config), std::move(password), std::move(databasePath), tuning, &m_stop))
{
    m_thread.setObjectName(QStringLiteral("lirenza-sync"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SyncWorker::stateChanged, this, [this](int state, const QString& error) {
        // The cast needs State and SyncState to list the same values in the same order.
        m_state = State(state);
        m_error = error;
        emit stateChanged();
    });
    connect(m_worker, &SyncWorker::pendingChanged, this, [this](qint64 pending) {
        if (pending == m_pending)
            return;
        m_pending = pending;
        emit pendingChanged();
    });
    connect(m_worker, &SyncWorker::passFinished, this, &SyncService::passFinished);
    connect(m_worker, &SyncWorker::invoiceNumberTaken, this, [this](quint64 id, int number, const QString& error) {
        // The QPointer is null when the waiting coroutine was destroyed meanwhile; the late answer
        // is then dropped.
        if (QPointer<InvoiceNumberRequest> request = m_requests.take(id))
            emit request->answered(number, error);
    });
}

SyncService::~SyncService()
{
    if (m_started) {
        // A statement in flight gives up at once; the worker then closes
        // its connections on its own thread.
        m_stop = true;
        QMetaObject::invokeMethod(m_worker, &SyncWorker::finish, Qt::BlockingQueuedConnection);
    } else {
        // A thread that never ran would never emit finished, and the worker's deleteLater hangs on
        // that signal, so it is started just to be ended.
        m_thread.start();
    }
    m_thread.quit();
    m_thread.wait();
}

void SyncService::setProbe(SyncWorker::Probe probe)
{
    m_worker->setProbe(std::move(probe));
}

void SyncService::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &SyncWorker::begin, Qt::QueuedConnection);
}

void SyncService::wake()
{
    QMetaObject::invokeMethod(m_worker, &SyncWorker::wake, Qt::QueuedConnection);
}

QCoro::Task<int> SyncService::takeInvoiceNumber(int year)
{
    if (!m_started)
        throw AppError(QStringLiteral("Il collegamento con il server del negozio non è attivo"));
    const quint64 id = ++m_lastRequest;
    const auto request = std::make_unique<InvoiceNumberRequest>();
    // Registered before the call is queued. The answer cannot slip in before the co_await, since
    // this thread's event loop has to deliver it.
    m_requests.insert(id, request.get());
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, id, year] { worker->takeInvoiceNumber(id, year); }, Qt::QueuedConnection);
    const auto [number, error] = co_await qCoro(request.get(), &InvoiceNumberRequest::answered);
    if (!error.isEmpty())
        throw AppError(error);
    co_return number;
}
