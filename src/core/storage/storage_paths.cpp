#include "storage_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace
{
QString dataRoot()
{
    return qEnvironmentVariable("LIRENZA_DATA_ROOT");
}

QString underRootOr(const char* sub, QStandardPaths::StandardLocation location)
{
    const QString root = dataRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QLatin1String(sub));
    return QStandardPaths::writableLocation(location);
}
} // namespace

namespace StoragePaths
{
QString documentsDir()
{
    return underRootOr("Documents", QStandardPaths::DocumentsLocation);
}

QString appDataDir()
{
    return underRootOr("AppData", QStandardPaths::AppDataLocation);
}

QString configDir()
{
    return underRootOr("Config", QStandardPaths::AppConfigLocation);
}

QString ensureDir(const QString& path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace StoragePaths
