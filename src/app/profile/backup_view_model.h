#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class BackupService;

// The screens of the whole-shop backup: "Backup adesso" with its progress,
// the folder, the mark of a failed backup, and the restore (a file read and
// shown with its date and counts, then confirmed; the application starts
// again on it).
class BackupViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString lastSuccessText READ lastSuccessText NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // Restore: "" (nothing read), "reading", "ready" (summary shows what the
    // file holds) or "failed" (restoreError says why).
    Q_PROPERTY(QString restoreState READ restoreState NOTIFY restoreChanged)
    Q_PROPERTY(QString restoreSummary READ restoreSummary NOTIFY restoreChanged)
    Q_PROPERTY(QString restoreError READ restoreError NOTIFY restoreChanged)
    Q_PROPERTY(QString restoreRefusal READ restoreRefusal NOTIFY changed)

public:
    explicit BackupViewModel(QObject* parent = nullptr);
    ~BackupViewModel() override;
    void classBegin() override { }
    void componentComplete() override;

    bool available() const;
    bool running() const;
    int progress() const;
    QString step() const;
    QString failure() const;
    QString lastSuccessText() const;
    QString folder() const;
    QString notice() const;
    QString restoreState() const { return m_restoreState; }
    QString restoreSummary() const { return m_restoreSummary; }
    QString restoreError() const { return m_restoreError; }
    QString restoreRefusal() const;

    // A path or a file: URL (from the folder and file dialogs).
    Q_INVOKABLE void setFolder(const QString& pathOrUrl);
    Q_INVOKABLE void backupNow(const QString& passphrase);
    Q_INVOKABLE void clearNotice();
    Q_INVOKABLE void readBackup(const QString& pathOrUrl, const QString& passphrase);
    // Confirms the file read and starts the application again on it.
    Q_INVOKABLE void restore();
    Q_INVOKABLE void cancelRestore();

    Q_INVOKABLE static QString localPath(const QString& pathOrUrl);

signals:
    void changed();
    void restoreChanged();
    // The outcome of a backup started here; error in red.
    void message(const QString& text, bool error);

private:
    void setRestore(const QString& state, const QString& summary, const QString& error);
    QCoro::Task<> runBackup(QString passphrase);
    QCoro::Task<> runRead(QString path, QString passphrase);

    QPointer<BackupService> m_service;
    QString m_restoreState;
    QString m_restoreSummary;
    QString m_restoreError;
    bool m_confirmed = false;
};
