#include "error_log.h"

#include "common/timestamps.h"
#include "platform/durable_file.h"
#include "storage_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace
{
// Shared by every thread that logs (Qt warnings arrive from any thread).
struct SyncState {
    QMutex mutex;
    std::chrono::milliseconds interval{1000};
    QElapsedTimer sinceSync;
    QString pendingPath; // written but not yet synced
    bool deferredArmed = false;
    QDeadlineTimer deferredDue; // when the armed deferred sync runs
    quint64 count = 0;
};

SyncState& syncState()
{
    static SyncState state;
    return state;
}

// Called with the mutex held.
void syncLocked(SyncState& state, QFile& file)
{
    QString why;
    if (!DurableFile::syncFile(file, &why))
        std::fprintf(stderr, "Failed to write log: %s\n", qPrintable(why));
    state.sinceSync.start();
    state.pendingPath.clear();
    ++state.count;
}

void syncPending()
{
    auto& state = syncState();
    const QMutexLocker lock(&state.mutex);
    state.deferredArmed = false;
    if (state.pendingPath.isEmpty())
        return;
    // Syncing through a new handle reaches the data written through the old one.
    QFile file(state.pendingPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        syncLocked(state, file);
    else
        state.pendingPath.clear();
}

// Called with the mutex held: one deferred sync for the warnings of this
// interval, run on the application's thread.
void armDeferredSync(SyncState& state)
{
    auto* app = qApp;
    if (!app)
        return;
    const auto left = std::max<qint64>(0, state.interval.count() - state.sinceSync.elapsed());
    const QDeadlineTimer due(left);
    if (state.deferredArmed && state.deferredDue <= due)
        return;
    state.deferredArmed = true;
    state.deferredDue = due;
    QMetaObject::invokeMethod(
        app, [app, left] { QTimer::singleShot(std::chrono::milliseconds(left), app, syncPending); },
        Qt::QueuedConnection);
}

void appendEntry(const QString& message, const std::optional<QString>& stackTrace, bool urgent)
{
    const QString docs = StoragePaths::documentsDir();
    if (docs.isEmpty()) {
        std::fprintf(stderr, "Failed to write log: no documents folder\n");
        return;
    }
    QDir().mkpath(docs);
    auto& state = syncState();
    const QMutexLocker lock(&state.mutex);
    QFile file(errorLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "Failed to write log: %s\n", qPrintable(file.errorString()));
        return;
    }
    // The whole entry goes out in one write so that close entries never mix.
    const QByteArray entry = errorLogEntry(isoLocalTimestampNow(), message, stackTrace).toUtf8();
    if (file.write(entry) != entry.size() || !file.flush()) {
        std::fprintf(stderr, "Failed to write log: %s\n", qPrintable(file.errorString()));
        return;
    }
    const bool due = !state.sinceSync.isValid() || state.sinceSync.elapsed() >= state.interval.count();
    if (urgent || due) {
        syncLocked(state, file);
        return;
    }
    state.pendingPath = file.fileName();
    armDeferredSync(state);
}
} // namespace

QString errorLogPath()
{
    return StoragePaths::documentsDir() + QStringLiteral("/error_log.txt");
}

QString errorLogEntry(const QString& timestamp, const QString& message, const std::optional<QString>& stackTrace)
{
    return QStringLiteral("\n[") + timestamp + QStringLiteral("]\n") + message + QLatin1Char('\n')
        + (stackTrace ? *stackTrace : QStringLiteral("null")) + QLatin1Char('\n');
}

void logErrorToFile(const QString& message, const std::optional<QString>& stackTrace)
{
    appendEntry(message, stackTrace, true);
}

void logWarningToFile(const QString& message, const std::optional<QString>& stackTrace)
{
    appendEntry(message, stackTrace, false);
}

void setErrorLogSyncInterval(std::chrono::milliseconds interval)
{
    auto& state = syncState();
    const QMutexLocker lock(&state.mutex);
    state.interval = interval;
}

quint64 errorLogSyncCount()
{
    auto& state = syncState();
    const QMutexLocker lock(&state.mutex);
    return state.count;
}
