#pragma once

#include "backup_manifest.h"

#include <QString>
#include <functional>

// The preference database copied while the application keeps writing it.
namespace ShopSnapshot
{
// The user_version this build's preference database has. A backup whose
// database is newer is refused; an older one is migrated when the store
// opens it.
constexpr int KnownSchemaVersion = 0;

// Copies the database at source into a new file at target through SQLite's
// online backup API, a few pages per step, inside one read transaction: the
// copy is the database as it stood when the copy began, whatever is
// committed meanwhile, and a writer is never held up (WAL). betweenSteps,
// when given, runs after every step with the pages copied and the total.
// The copy is left in rollback-journal mode, one file. Throws AppError.
void copyDatabase(const QString& source, const QString& target,
    const std::function<void(int done, int total)>& betweenSteps = {}, int pagesPerStep = 256);

struct Reading {
    int schemaVersion = 0;
    ShopCounts counts; // without the clients, which live in the box
};
// Opens a copy read-only, checks it with PRAGMA integrity_check and counts
// what it holds. Throws AppError when it is not a sound database.
Reading readCopy(const QString& path);

// The clients in a "clients" box file, read from a folder of its own.
qint64 countClients(const QString& boxFolder);
} // namespace ShopSnapshot
