#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QtQml/qqmlregistration.h>

class AppContext;

class QQmlEngine;
class QJSEngine;

// The receipts shown on screen: every job the printing path sends, while the
// demo runs or the "Anteprima stampa" setting is on. Newest first; only the
// last `capacity` are kept. Each row carries the job's bytes, which the
// ReceiptPaper item renders.
class ReceiptPreviewModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int capacity READ capacity CONSTANT)
    // Jobs are collected now (demo mode or the stored setting).
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    // Whether the side panel is open; the app bar's button and the panel share it.
    Q_PROPERTY(bool panelOpen READ panelOpen WRITE setPanelOpen NOTIFY panelOpenChanged)
public:
    enum Role { BytesRole = Qt::UserRole + 1, ColumnsRole, PrintedAtRole, TitleRole };

    // app: whose print tap and printer settings it follows (none: it shows nothing).
    explicit ReceiptPreviewModel(AppContext* app, QObject* parent = nullptr);
    static ReceiptPreviewModel* create(QQmlEngine* engine, QJSEngine*);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_jobs.size()); }
    static constexpr int capacity() { return 20; }
    bool enabled() const;
    bool panelOpen() const { return m_panelOpen; }
    void setPanelOpen(bool open);

    // A job as sent, on the paper width of the printer settings.
    void addJob(const QByteArray& bytes);
    Q_INVOKABLE void clear();
    // The printer settings changed: the setting is read again.
    Q_INVOKABLE void refresh() { emit enabledChanged(); }
    // The lines of row `row` as text, for tests and the accessibility name.
    Q_INVOKABLE QStringList texts(int row) const;

signals:
    void countChanged();
    void enabledChanged();
    void panelOpenChanged();
    // A new job is at row 0.
    void jobAdded();

private:
    struct Job {
        QByteArray bytes;
        int columns = 48;
        QDateTime printedAt;
        QString title;
    };
    AppContext* m_app;
    QList<Job> m_jobs;
    bool m_panelOpen = false;
};
