#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

// The layout of the shop database (prefs.sqlite) and the steps that bring a
// file of any earlier layout to this one. PRAGMA user_version holds the
// layout a file has; a file without one (0) is the plain key/value table of
// the first releases.
//
// The key/value rows live in pref_values(key, type, value). "prefs" is a view
// that shows those rows and, for the keys whose data moved into tables of
// their own, the same text rebuilt from the tables, so that support staff
// still read every key with `sqlite3 prefs.sqlite 'select * from prefs'`.
// Inserting, updating or deleting through the view works as on a table: it
// writes the key/value rows, and a key written that way is read back from its
// row (not from the tables) until the application takes it in again.
namespace Schema
{
// The layout this build writes.
constexpr int CurrentVersion = 2;

// The tables of the shop's data, emptied with the key/value rows when the
// store is cleared.
const QStringList& dataTables();

struct Migration {
    int version; // the user_version the file has after it
    std::function<void(QSqlQuery& q)> apply; // throws AppError
};

// One migration per version, in order.
const std::vector<Migration>& migrations();

// The user_version of the open database.
int versionOf(QSqlDatabase& db);

// Runs, in order, every migration the file has not had yet, each in its own
// transaction together with the new user_version: a migration that fails
// leaves the file exactly as the one before left it, and throws AppError. A
// file newer than the last migration is refused (AppError), untouched.
void migrate(QSqlDatabase& db, const std::vector<Migration>& steps = migrations());

// The settings every connection to the file runs first: WAL, full sync at
// each commit, and no zeroing of freed pages (see the stores' notes in the
// design document for why).
const QStringList& connectionPragmas();
} // namespace Schema
