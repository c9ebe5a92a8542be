/*
 * Runs backups, and the reading of a backup to be restored, one at a time and with the slow work
 * on a thread of its own. Manual and automatic backups both go through backupNow, which gathers
 * the small files and secrets, has runOnThread do the rest and then records the outcome in the
 * preferences, where failure and lastSuccess find it. m_running covers a whole operation, m_thread
 * only its worker. The service may be destroyed during an await, so a QPointer is tested before
 * members are used again.
 */
#include "backup_service.h"

#include "backup_pace.h"
#include "backup_retention.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "shop_restore.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThread>

#ifndef LIRENZA_VERSION_TEXT
#define LIRENZA_VERSION_TEXT "0"
#endif

namespace
{
// No value means there is no such file, which differs from an empty one. A file that exists but
// cannot be opened throws, so it is not mistaken for a missing one.
std::optional<QByteArray> contentsOf(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Lettura di %1 non riuscita: %2").arg(path, file.errorString()));
    return file.readAll();
}

QString messageOf(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// What the worker hands back: an empty failure means success.
struct Outcome {
    QString file;
    QString failure;
};
} // namespace

BackupService::BackupService(PreferenceStore& prefs, SecureStore& secure, Paths paths, Clock clock, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_secure(secure)
    , m_paths(std::move(paths))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // One shot per request: startAutomatic starts it again each time it finds the service busy.
    m_retry.setSingleShot(true);
    m_retry.setInterval(std::chrono::seconds(60));
    connect(&m_retry, &QTimer::timeout, this, [this] { startAutomatic(); });
}

BackupService::~BackupService()
{
    // A backup being written when the application closes is abandoned; its
    // thread removes what it wrote.
    m_stop->store(true);
    // The worker's code refers to this service, so it must end first. A backup stops at its next
    // progress call, which sees the flag; an inspection does not look at the flag and is waited
    // for to its end.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

QString BackupService::failure() const
{
    return m_prefs.getString(failureKey()).value_or(QString());
}

// With nothing stored the text is empty and the time invalid, which checkAtStart takes as a backup
// being due.
QDateTime BackupService::lastSuccess() const
{
    return QDateTime::fromString(m_prefs.getString(successKey()).value_or(QString()), Qt::ISODate);
}

// An empty preference means the default folder, so setFolder with an empty text goes back to it.
QString BackupService::folder() const
{
    const QString chosen = m_prefs.getString(folderKey()).value_or(QString());
    return chosen.isEmpty() ? m_paths.defaultFolder : chosen;
}

void BackupService::setFolder(const QString& folder)
{
    m_prefs.setString(folderKey(), folder);
    emit folderChanged();
}

void BackupService::setProgress(int percent, const QString& step)
{
    m_progress = percent;
    m_step = step;
    emit progressChanged();
}

// The passphrase is taken by value because the coroutine runs on after the caller's argument may
// be gone. A call refused because something is running changes nothing; a later failure is stored,
// logged and announced, and then thrown to the awaiting caller too.
QCoro::Task<QString> BackupService::backupNow(QString passphrase)
{
    if (m_running)
        throw AppError(QStringLiteral("Un backup è già in corso."));
    m_running = true;
    emit runningChanged();
    setProgress(0, QStringLiteral("Preparazione del backup"));
    QPointer<BackupService> self(this);

    Outcome outcome;
    try {
        // The small files and the secrets are read here, where their
        // writers are; the database is copied on the backup's thread.
        ShopBackup::Sources sources;
        sources.preferencesPath = m_paths.preferences;
        sources.clientsBox = contentsOf(m_paths.clientsBox);
        sources.installation = contentsOf(m_paths.installation);
        sources.appVersion = QStringLiteral(LIRENZA_VERSION_TEXT);
        auto reading = m_secure.readAllOrEmpty(ShopBackup::companyKeys());
        const SecureStore::Readings company = co_await std::move(reading);
        if (!self)
            co_return QString();
        if (!company.failure.isEmpty())
            throw AppError(QStringLiteral("Lettura dei dati aziendali non riuscita: %1").arg(company.failure));
        // Values match companyKeys by position; an empty one is left out of the backup.
        for (qsizetype i = 0; i < ShopBackup::companyKeys().size(); ++i)
            if (!company.values.value(i).isEmpty())
                sources.company.append({ShopBackup::companyKeys()[i], company.values[i]});

        // Copied into locals, so the worker gets values of its own and does not read members the
        // service's thread may change, such as the folder.
        const QString target = folder();
        const QString staging = m_paths.staging;
        const QDateTime now = m_clock();
        const auto stop = m_stop;
        const auto between = m_betweenPages;
        // Shared between this coroutine and the worker. It is read only after the worker has
        // ended, so it needs no lock.
        auto result = std::make_shared<Outcome>();
        auto running = runOnThread([=, this] {
            // The thread is the backup's own and ends with it.
            BackupPace::lowerThisThread();
            try {
                ShopBackup::Hooks hooks;
                hooks.progress = [=, this](int percent, const QString& step) {
                    // Progress is also the point where a backup can be stopped: the exception
                    // leaves through ShopBackup::make and ends in the catch below.
                    if (stop->load())
                        throw AppError(QStringLiteral("Backup interrotto alla chiusura di Lirenza"));
                    // Called from the worker, this is queued to the service's own thread, where
                    // setProgress may change members and emit. Calls still waiting when the
                    // service is destroyed are dropped.
                    QMetaObject::invokeMethod(this, [this, percent, step] { setProgress(percent, step); });
                };
                hooks.betweenPages = between;
                const ShopBackup::Made made = ShopBackup::make(sources, target, staging, passphrase, now, hooks);
                result->file = made.path;
                // Reached only when make has succeeded, so a failed backup deletes no older one.
                BackupRetention::apply(target, now);
            } catch (const std::exception& e) {
                // Caught here because an exception leaving the thread's function would end the
                // program.
                result->failure = messageOf(e);
            }
        });
        co_await std::move(running);
        if (!self)
            co_return QString();
        outcome = *result;
    } catch (const std::exception& e) {
        outcome.failure = messageOf(e);
    }

    if (outcome.failure.isEmpty()) {
        // In one transaction, so a new success is not stored beside an old failure. A failure, in
        // turn, leaves the time of the last success as it was.
        PreferenceStore::Transaction transaction(m_prefs);
        m_prefs.setString(successKey(), m_clock().toString(Qt::ISODate));
        m_prefs.remove(failureKey());
        transaction.commit();
    } else {
        m_prefs.setString(failureKey(), outcome.failure);
        logErrorToFile(QStringLiteral("Backup non riuscito: %1").arg(outcome.failure), std::nullopt);
    }
    // Cleared before the signals, so a slot that answers them can start the next operation.
    m_running = false;
    emit runningChanged();
    emit outcomeChanged();
    emit finished(outcome.file, outcome.failure);
    if (!outcome.failure.isEmpty())
        throw AppError(outcome.failure);
    co_return outcome.file;
}

// work must not throw: it runs as the thread's function, and both callers catch inside it.
QCoro::Task<> BackupService::runOnThread(std::function<void()> work)
{
    if (m_thread)
        throw AppError(QStringLiteral("Un backup è già in corso."));
    // The end of the work is awaited through a future: QThread::finished
    // carries Qt's private tag as a null argument, which an awaiting functor
    // would bind to a reference.
    QPromise<void> promise;
    // Taken before the promise moves into the thread's function.
    QFuture<void> done = promise.future();
    QThread* thread = QThread::create([work = std::move(work), promise = std::move(promise)]() mutable {
        promise.start();
        work();
        promise.finish();
    });
    m_thread = thread;
    QPointer<BackupService> self(this);
    thread->start();
    co_await done;
    // Gone meanwhile: its destructor waited for the thread and deleted it.
    if (!self)
        co_return;
    // The work is over; the thread only has to return.
    thread->wait();
    // Lets the next operation start, and keeps the destructor from deleting the thread a second
    // time.
    m_thread = nullptr;
    delete thread;
}

// An empty text means a restore may go ahead.
QString BackupService::restoreRefusal() const
{
    if (m_running)
        return QStringLiteral("Ripristino non possibile adesso: un backup è in corso. Attendi che finisca e riprova.");
    return ShopRestore::unfinishedWork(m_prefs);
}

// Holds m_running like a backup, so neither can start during the other. A failure here goes only
// to the caller and is not stored as a failed backup.
QCoro::Task<ShopBackup::Opened> BackupService::inspectRestore(QString file, QString passphrase)
{
    if (const QString refusal = restoreRefusal(); !refusal.isEmpty())
        throw AppError(refusal);
    m_running = true;
    emit runningChanged();
    setProgress(0, QStringLiteral("Lettura del backup"));
    QPointer<BackupService> self(this);
    auto result = std::make_shared<std::optional<ShopBackup::Opened>>();
    auto failure = std::make_shared<QString>();
    const ShopRestore::Paths paths = restorePaths();
    auto running = runOnThread([=] {
        try {
            *result = ShopRestore::inspect(file, passphrase, paths);
        } catch (const std::exception& e) {
            *failure = messageOf(e);
        }
    });
    co_await std::move(running);
    if (!self)
        throw AppError(QStringLiteral("Lirenza si sta chiudendo"));
    m_running = false;
    emit runningChanged();
    setProgress(100, {});
    // The result is empty only when the worker caught an exception, and then failure holds its
    // text.
    if (!result->has_value())
        throw AppError(*failure);
    co_return std::move(**result);
}

void BackupService::confirmRestore()
{
    // Asked again, since work may have begun after the inspection.
    if (const QString refusal = restoreRefusal(); !refusal.isEmpty())
        throw AppError(refusal);
    ShopRestore::confirm(restorePaths());
}

// Does nothing during an operation, because an inspection works with these same paths.
void BackupService::discardRestore()
{
    if (!m_running)
        ShopRestore::discard(restorePaths());
}

ShopRestore::Paths BackupService::restorePaths() const
{
    return {m_paths.preferences, m_paths.clientsBox, m_paths.installation, m_paths.pendingRestore};
}

void BackupService::setNotice(const QString& text)
{
    m_notice = text;
    emit noticeChanged();
}

void BackupService::afterDailyClose()
{
    startAutomatic();
}

void BackupService::checkAtStart()
{
    const QDateTime last = lastSuccess();
    // With the last success at 20:00, a start at 19:00 the next day (82800 s) makes no backup and
    // one at 21:00 (90000 s) does.
    if (last.isValid() && last.secsTo(m_clock()) < 24 * 3600)
        return;
    startAutomatic();
}

void BackupService::startAutomatic()
{
    // An empty text from m_busy means free; without an m_busy only m_running holds a backup back.
    const QString busy = m_busy ? m_busy() : QString();
    if (m_running || !busy.isEmpty()) {
        // Never beside a sale in flight: tried again a little later.
        m_retry.start();
        return;
    }
    detach(runAutomatic(QPointer<BackupService>(this)), QStringLiteral("Backup automatico"));
}

// Takes the service as a QPointer kept in the coroutine's own frame. Since it is detached, no
// caller is there to receive an exception, so it ends here.
QCoro::Task<> BackupService::runAutomatic(QPointer<BackupService> self)
{
    if (!self)
        co_return;
    try {
        auto task = self->backupNow();
        co_await std::move(task);
    } catch (const std::exception&) {
        // Kept in failure() and in the error log.
    }
}
