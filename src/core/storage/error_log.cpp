#include "error_log.h"

#include "common/timestamps.h"
#include "storage_paths.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <unistd.h>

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
    const QString docs = StoragePaths::documentsDir();
    if (docs.isEmpty()) {
        std::fprintf(stderr, "Failed to write log: no documents folder\n");
        return;
    }
    QDir().mkpath(docs);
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
    ::fsync(file.handle());
}
