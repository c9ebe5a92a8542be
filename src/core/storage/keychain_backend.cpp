#include "keychain_backend.h"

#include "common/app_error.h"
#include "storage_log.h"

#include <QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

namespace
{
constexpr int kJobTimeoutMs = 10000;

// Fires done() when the job finishes or when its time is up, whichever
// comes first.
class JobWaiter : public QObject
{
    Q_OBJECT
public:
    explicit JobWaiter(QKeychain::Job* job)
    {
        connect(job, &QKeychain::Job::finished, this, [this] { finish(false); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(true); });
        m_timer.start(kJobTimeoutMs);
    }
    bool finished() const { return m_finished; }
    bool timedOut() const { return m_timedOut; }

signals:
    void done();

private:
    void finish(bool timedOut)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timedOut = timedOut;
        m_timer.stop();
        emit done();
    }
    QTimer m_timer;
    bool m_finished = false;
    bool m_timedOut = false;
};

// The job lives on the heap and deletes itself when it finishes: a backend
// that answers after the time-out must not touch a dead object.
template <typename JobT> struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
    bool timedOut = false;
};

// Key and text come as plain values: a closure built inside the co_await
// operand is destroyed twice by GCC 12 and frees strings the caller still holds.
template <typename JobT> QCoro::Task<JobResult<JobT>> runJob(QString service, QString key, QString text = {})
{
    auto* job = new JobT(service);
    job->setAutoDelete(true);
    job->setKey(key);
    if constexpr (std::is_same_v<JobT, QKeychain::WritePasswordJob>)
        job->setTextData(text);
    JobResult<JobT> result;
    JobWaiter waiter(job);
    QObject::connect(job, &QKeychain::Job::finished, &waiter, [&result, job] {
        result.error = job->error();
        result.errorString = job->errorString();
        if constexpr (std::is_same_v<JobT, QKeychain::ReadPasswordJob>)
            result.text = job->textData();
    });
    job->start();
    if (!waiter.finished())
        co_await qCoro(&waiter, &JobWaiter::done);
    result.timedOut = waiter.timedOut();
    co_return result;
}

bool unavailable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}

#ifdef Q_OS_LINUX
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
constexpr int kBusTimeoutMs = 5000;

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
}
#endif

// On Linux the keychain is the Secret Service on the session bus; without it
// QtKeychain calls may never answer, so they are not even tried.
bool secretServiceReachable()
{
#ifdef Q_OS_LINUX
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretService))
        return true;
    const auto activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretService);
#else
    return true;
#endif
}

#ifdef Q_OS_LINUX
// A bus call answered on the event loop; an error or no answer in time
// reads as an invalid message.
QCoro::Task<QDBusMessage> askBus(QDBusConnection bus, QDBusMessage call)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kBusTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}
#endif

// secretServiceReachable() without blocking.
QCoro::Task<bool> secretServiceAnswers()
{
#ifdef Q_OS_LINUX
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    auto hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << kSecretService;
    auto owned = askBus(bus, hasOwner);
    const QDBusMessage ownedReply = co_await std::move(owned);
    if (ownedReply.type() == QDBusMessage::ReplyMessage && !ownedReply.arguments().isEmpty()
        && ownedReply.arguments().constFirst().toBool())
        co_return true;
    auto listing = askBus(bus, busCall(QStringLiteral("ListActivatableNames")));
    const QDBusMessage names = co_await std::move(listing);
    co_return names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty()
        && names.arguments().constFirst().toStringList().contains(kSecretService);
#else
    co_return true;
#endif
}

AppError noKeychain(const QString& detail)
{
    return AppError(QStringLiteral("Impossibile salvare i dati riservati: nessun portachiavi di sistema disponibile")
        + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
}
} // namespace

KeychainBackend::KeychainBackend(QString service)
    : m_service(std::move(service))
{
}

void KeychainBackend::setProbed(bool available)
{
    if (m_probed)
        return; // a probe that finished first, or a time-out since, has the say
    m_probed = true;
    m_available = available;
    if (!m_available)
        qCInfo(lcStorage, "Portachiavi di sistema non disponibile: le credenziali non possono essere salvate");
}

bool KeychainBackend::available()
{
    if (!m_probed)
        setProbed(secretServiceReachable());
    return m_available;
}

QCoro::Task<bool> KeychainBackend::probe()
{
    if (!m_probed) {
        auto answers = secretServiceAnswers();
        const bool reachable = co_await std::move(answers);
        setProbed(reachable);
    }
    co_return m_available;
}

QCoro::Task<std::optional<QString>> KeychainBackend::read(QString key)
{
    auto probing = probe();
    if (!co_await std::move(probing))
        co_return std::nullopt;
    auto job = runJob<QKeychain::ReadPasswordJob>(m_service, key);
    const auto r = co_await std::move(job);
    if (r.timedOut) {
        m_available = false;
        co_return std::nullopt;
    }
    if (r.error == QKeychain::NoError)
        co_return r.text;
    if (r.error == QKeychain::EntryNotFound || unavailable(r.error))
        co_return std::nullopt;
    throw AppError(QStringLiteral("Lettura dal portachiavi non riuscita: ") + r.errorString);
}

QCoro::Task<> KeychainBackend::write(QString key, QString value)
{
    auto probing = probe();
    if (!co_await std::move(probing))
        throw noKeychain({});
    auto job = runJob<QKeychain::WritePasswordJob>(m_service, key, value);
    const auto r = co_await std::move(job);
    if (r.timedOut) {
        m_available = false;
        throw noKeychain(QStringLiteral("nessuna risposta"));
    }
    if (r.error == QKeychain::NoError)
        co_return;
    if (unavailable(r.error))
        throw noKeychain(r.errorString);
    throw AppError(QStringLiteral("Impossibile salvare i dati riservati: ") + r.errorString);
}

QCoro::Task<> KeychainBackend::remove(QString key)
{
    auto probing = probe();
    if (!co_await std::move(probing))
        co_return;
    auto job = runJob<QKeychain::DeletePasswordJob>(m_service, key);
    const auto r = co_await std::move(job);
    if (r.timedOut) {
        m_available = false;
        co_return;
    }
    if (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound || unavailable(r.error))
        co_return;
    throw AppError(QStringLiteral("Impossibile cancellare i dati riservati: ") + r.errorString);
}

#include "keychain_backend.moc"
