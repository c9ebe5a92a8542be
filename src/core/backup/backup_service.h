#pragma once

#include "shop_backup.h"
#include "shop_restore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class PreferenceStore;
class SecureStore;
class QThread;

// The whole-shop backups of a running till: made at once ("Backup adesso"),
// after each daily close, and at the first start of a day when the last one
// is older than a day. Each runs on a thread of its own, with its own
// database connection, so a sale is never held up; one runs at a time, and
// none starts while a sale, void, invoice or close is unfinished (it waits
// its turn). The outcome is kept in the preference store, so a failure stays
// shown until a backup succeeds again.
class BackupService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString step READ step NOTIFY progressChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY outcomeChanged)
    Q_PROPERTY(QDateTime lastSuccess READ lastSuccess NOTIFY outcomeChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    // What the start said about a backup just restored; empty once shown.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
public:
    struct Paths {
        QString preferences; // the live database
        QString clientsBox;
        QString installation; // lirenza.ini
        QString staging; // the application's own folder for temporary files
        QString defaultFolder; // where backups go unless the owner chose another
        QString pendingRestore; // where a backup read for a restore waits
    };
    using Clock = std::function<QDateTime()>;

    BackupService(
        PreferenceStore& prefs, SecureStore& secure, Paths paths, Clock clock = {}, QObject* parent = nullptr);
    ~BackupService() override;

    bool running() const { return m_running; }
    int progress() const { return m_progress; }
    QString step() const { return m_step; }
    // The last backup's failure, empty after a success.
    QString failure() const;
    QDateTime lastSuccess() const;
    QString folder() const;
    void setFolder(const QString& folder);

    // Makes a backup now into the chosen folder; passphrase empty for none.
    // Returns the file made, or throws AppError (also kept as failure()).
    QCoro::Task<QString> backupNow(QString passphrase = {});
    // The automatic ones: after a daily close, and at start when the last
    // success is older than a day. Failures are kept, never thrown.
    void afterDailyClose();
    void checkAtStart();

    // Restore: why it cannot start now (an unfinished journal entry, a
    // backup running), empty when it can; reading and verifying a backup
    // off this thread, to show its date and counts; then confirming it for
    // the next start, or dropping it.
    QString restoreRefusal() const;
    QCoro::Task<ShopBackup::Opened> inspectRestore(QString file, QString passphrase);
    void confirmRestore();
    void discardRestore();
    ShopRestore::Paths restorePaths() const;

    QString notice() const { return m_notice; }
    void setNotice(const QString& text);

    // Why a backup must wait (an unfinished journal entry); empty when it
    // need not. Tried again every retryInterval.
    void setBusyCheck(std::function<QString()> busy) { m_busy = std::move(busy); }
    void setRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }
    // Runs on the backup's thread between the database's pages (tests).
    void setBetweenPages(std::function<void(int, int)> hook) { m_betweenPages = std::move(hook); }

    static QString failureKey() { return QStringLiteral("backup_ultimo_errore"); }
    static QString successKey() { return QStringLiteral("backup_ultimo_riuscito"); }
    static QString folderKey() { return QStringLiteral("backup_cartella"); }

signals:
    void runningChanged();
    void progressChanged();
    void outcomeChanged();
    void folderChanged();
    void noticeChanged();
    // A restore was confirmed: the application must start again on it.
    void restartRequested();
    // After every attempt; file empty on failure.
    void finished(const QString& file, const QString& failure);

private:
    void startAutomatic();
    // Runs work on a thread of its own; returns when it has ended.
    QCoro::Task<> runOnThread(std::function<void()> work);
    static QCoro::Task<> runAutomatic(QPointer<BackupService> self);
    void setProgress(int percent, const QString& step);

    PreferenceStore& m_prefs;
    SecureStore& m_secure;
    Paths m_paths;
    Clock m_clock;
    std::function<QString()> m_busy;
    std::function<void(int, int)> m_betweenPages;
    QTimer m_retry;
    bool m_running = false;
    bool m_automaticWaiting = false;
    int m_progress = 0;
    QString m_step;
    QString m_notice;
    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};
