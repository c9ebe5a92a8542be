/*
 * Links the backup screens to the BackupService of the engine's sale context, which does the
 * actual work. The service is looked up when QML completes the object, and its signals are then
 * passed on as one changed(). Backups and restore reads run as detached coroutines that may
 * outlive the screen, so they hold guarded pointers and test them after waiting. A restore goes
 * from readBackup() to restore() or cancelRestore(), and m_restoreState decides what each step
 * does.
 */
#include "backup_view_model.h"

#include "backup/backup_service.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "sales/sale_context.h"

#include <QDir>
#include <QLocale>
#include <QQmlEngine>
#include <QUrl>

namespace
{
// Italian whatever the system locale is, for example "5 marzo 2025, 14:30".
QString dateText(const QDateTime& when)
{
    return QLocale(QLocale::Italian).toString(when, QStringLiteral("d MMMM yyyy, HH:mm"));
}
} // namespace

BackupViewModel::BackupViewModel(QObject* parent)
    : QObject(parent)
{
}

// A confirmed restore must survive this destructor. The state stays "ready" after confirming, so
// only m_confirmed tells the two cases apart.
BackupViewModel::~BackupViewModel()
{
    // A file read and never confirmed is not left waiting for the next start.
    if (m_service && !m_confirmed && m_restoreState == QLatin1String("ready"))
        m_service->discardRestore();
}

void BackupViewModel::componentComplete()
{
    // qmlEngine() finds no engine while the constructor runs, so the lookup waits until here.
    const SaleContext* context = SaleContext::of(qmlEngine(this));
    m_service = context ? context->backups() : nullptr;
    if (!m_service)
        return;
    for (auto signal : {&BackupService::runningChanged, &BackupService::progressChanged, &BackupService::outcomeChanged,
             &BackupService::folderChanged, &BackupService::noticeChanged})
        connect(m_service, signal, this, &BackupViewModel::changed);
    // Bindings evaluated before this point saw no service; this makes them read again.
    emit changed();
}

bool BackupViewModel::available() const
{
    return !m_service.isNull();
}

bool BackupViewModel::running() const
{
    return m_service && m_service->running();
}

int BackupViewModel::progress() const
{
    // Without a service the getters give neutral values, so the page can bind to them at any time.
    return m_service ? m_service->progress() : 0;
}

QString BackupViewModel::step() const
{
    return m_service ? m_service->step() : QString();
}

QString BackupViewModel::failure() const
{
    return m_service ? m_service->failure() : QString();
}

QString BackupViewModel::lastSuccessText() const
{
    if (!m_service)
        return {};
    const QDateTime last = m_service->lastSuccess();
    return last.isValid() ? QStringLiteral("Ultimo backup riuscito: %1").arg(dateText(last))
                          : QStringLiteral("Nessun backup ancora riuscito");
}

QString BackupViewModel::folder() const
{
    return m_service ? QDir::toNativeSeparators(m_service->folder()) : QString();
}

QString BackupViewModel::notice() const
{
    return m_service ? m_service->notice() : QString();
}

QString BackupViewModel::restoreRefusal() const
{
    return m_service ? m_service->restoreRefusal() : QString();
}

QString BackupViewModel::localPath(const QString& pathOrUrl)
{
    const QString text = pathOrUrl.trimmed();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    return QDir::fromNativeSeparators(text);
}

void BackupViewModel::setFolder(const QString& pathOrUrl)
{
    const QString path = localPath(pathOrUrl);
    // Both sides are cleaned before comparing, so "/srv/dati/" does not count as a change from
    // "/srv/dati". An empty path leaves the folder as it is.
    if (m_service && !path.isEmpty() && QDir::cleanPath(path) != QDir::cleanPath(m_service->folder()))
        m_service->setFolder(QDir::cleanPath(path));
}

void BackupViewModel::clearNotice()
{
    if (m_service)
        m_service->setNotice({});
}

void BackupViewModel::backupNow(const QString& passphrase)
{
    if (!m_service || m_service->running())
        return;
    detach(runBackup(passphrase), QStringLiteral("Backup adesso"));
}

// The passphrase is taken by value because the coroutine may still need it after the caller's
// string is gone.
QCoro::Task<> BackupViewModel::runBackup(QString passphrase)
{
    QPointer<BackupViewModel> self(this);
    QPointer<BackupService> service = m_service;
    try {
        auto task = service->backupNow(passphrase);
        const QString file = co_await std::move(task);
        if (self)
            emit message(QStringLiteral("Backup salvato: %1").arg(QDir::toNativeSeparators(file)), false);
    } catch (const AppError& e) {
        if (self)
            emit message(e.message(), true);
    }
}

void BackupViewModel::readBackup(const QString& pathOrUrl, const QString& passphrase)
{
    if (!m_service || m_restoreState == QLatin1String("reading"))
        return;
    const QString path = localPath(pathOrUrl);
    if (path.isEmpty()) {
        setRestore(QStringLiteral("failed"), {}, QStringLiteral("Scegli il file del backup da ripristinare."));
        return;
    }
    // Set before the read starts, so that a second call is turned away while this one waits.
    setRestore(QStringLiteral("reading"), {}, {});
    detach(runRead(path, passphrase), QStringLiteral("Lettura del backup"));
}

QCoro::Task<> BackupViewModel::runRead(QString path, QString passphrase)
{
    QPointer<BackupViewModel> self(this);
    QPointer<BackupService> service = m_service;
    try {
        auto task = service->inspectRestore(path, passphrase);
        const ShopBackup::Opened opened = co_await std::move(task);
        // The screen closed during the read. Its destructor saw "reading" and discarded nothing,
        // so the file is dropped here.
        if (!self) {
            if (service)
                service->discardRestore();
            co_return;
        }
        const ShopCounts& c = opened.manifest.counts;
        // The first arg() call fills %1 and %2 together; each later one fills the lowest number
        // left, so the counts must stay in the order of the text.
        setRestore(QStringLiteral("ready"),
            QStringLiteral("Backup del %1 (Lirenza %2)\nArticoli: %3\nScontrini da inviare: %4\nGiornate chiuse: "
                           "%5\nFatture: %6\nClienti: %7")
                .arg(dateText(opened.manifest.createdAt), opened.manifest.appVersion)
                .arg(c.items)
                .arg(c.queuedReceipts)
                .arg(c.closedDays)
                .arg(c.invoices)
                .arg(c.clients),
            {});
    } catch (const AppError& e) {
        if (self)
            setRestore(QStringLiteral("failed"), {}, e.message());
    }
}

void BackupViewModel::restore()
{
    if (!m_service || m_restoreState != QLatin1String("ready"))
        return;
    try {
        m_service->confirmRestore();
    } catch (const AppError& e) {
        setRestore(QStringLiteral("failed"), {}, e.message());
        return;
    }
    // Set before the signal, because a restart may destroy this object and the destructor would
    // then discard the confirmed file.
    m_confirmed = true;
    // The next run puts the files in place before it opens them.
    emit m_service->restartRequested();
}

void BackupViewModel::cancelRestore()
{
    if (m_service && m_restoreState == QLatin1String("ready"))
        m_service->discardRestore();
    // Also clears the error of a failed read.
    setRestore({}, {}, {});
}

// All three values change before the one signal, so a binding never sees a new state with an old
// summary or error.
void BackupViewModel::setRestore(const QString& state, const QString& summary, const QString& error)
{
    m_restoreState = state;
    m_restoreSummary = summary;
    m_restoreError = error;
    emit restoreChanged();
}
