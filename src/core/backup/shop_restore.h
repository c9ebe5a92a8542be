#pragma once

#include "shop_backup.h"

#include <QString>

class PreferenceStore;

// Putting a whole-shop backup back. The backup is read and verified into a
// folder of its own while the application runs ("prepared"); the files are
// put in place at the next start, before any store opens them, after the
// current ones are set aside as named copies.
namespace ShopRestore
{
// Where the live files are.
struct Paths {
    QString preferences; // prefs.sqlite
    QString clientsBox; // clients.box
    QString installation; // lirenza.ini
    QString pending; // the folder a prepared restore waits in
};

// Why the stored state cannot be replaced now: a sale, void, invoice or
// close whose journal entry is not finished. Empty when nothing is.
QString unfinishedWork(const PreferenceStore& prefs);

// Reads and verifies the backup into paths.pending (emptied first), ready
// to be confirmed. Throws AppError; nothing is then left prepared.
ShopBackup::Opened inspect(const QString& backup, const QString& passphrase, const Paths& paths);
// Marks the inspected backup to be restored at the next start.
void confirm(const Paths& paths);
// Drops an inspected backup that was not confirmed.
void discard(const Paths& paths);
bool isPending(const Paths& paths);

struct Applied {
    QDateTime createdAt; // when the backup was made
    QList<QPair<QString, QString>> company; // to write to the secure store
    QStringList setAside; // the named copies of the data that was there
    QString companyFailure; // set by the caller when the company data could not be stored
};
// At start, before the stores open: when a restore is confirmed, sets the
// current files aside as "<file>.prima-del-ripristino-<yyyyMMdd-HHmmss>"
// and puts the backup's files in their place. Returns nullopt when nothing
// was pending. Throws AppError; a restore stopped in the middle is taken up
// again at the next start.
std::optional<Applied> applyPending(const Paths& paths, const QDateTime& now = QDateTime::currentDateTime());
// The preference set after a restore until the portal credentials are
// saved again.
inline QString credentialsToEnterKey()
{
    return QStringLiteral("credenziali_da_reinserire");
}

// After the company data is in the secure store: the restore is over.
void finish(const Paths& paths);
} // namespace ShopRestore
