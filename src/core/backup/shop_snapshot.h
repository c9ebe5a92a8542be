#pragma once

#include "backup_manifest.h"
#include "storage/schema.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The preference database copied while the application keeps writing it.
namespace ShopSnapshot
{
// The user_version this build's preference database has. A backup whose
// database is newer is refused; an older one is migrated when the store
// opens it.
constexpr int KnownSchemaVersion = Schema::CurrentVersion;

// Copies the database at source into a new file at target through SQLite's
// online backup API, a few pages per step, inside one read transaction: the
// copy is the database as it stood when the copy began, whatever is
// committed meanwhile, and a writer is never held up (WAL). betweenSteps,
// when given, runs after every step with the pages copied and the total.
// The copy is left in rollback-journal mode, one file. Throws AppError.
void copyDatabase(const QString& source, const QString& target,
    const std::function<void(int done, int total)>& betweenSteps = {}, int pagesPerStep = 256);

// The same copy kept in memory, as the bytes of a database file in
// rollback-journal mode: a backup of a shop of ordinary size never writes
// its database to the disk the sales commit to.
QByteArray copyDatabaseToMemory(
    const QString& source, const std::function<void(int done, int total)>& betweenSteps = {}, int pagesPerStep = 256);
// Reading a sealed file back, its plain archive is kept in memory up to
// this size.
constexpr qint64 MemoryCopyLimit = qint64(256) * 1024 * 1024;

struct Reading {
    int schemaVersion = 0;
    ShopCounts counts; // without the clients, which live in the box
};
// Opens a copy read-only, checks it with PRAGMA integrity_check and counts
// what it holds. Throws AppError when it is not a sound database.
Reading readCopy(const QString& path);
Reading readCopy(const QByteArray& database);

// The clients in a "clients" box file, read from a folder of its own.
qint64 countClients(const QString& boxFolder);
} // namespace ShopSnapshot
