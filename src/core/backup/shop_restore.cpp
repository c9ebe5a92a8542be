/*
 * Carries a restore across a restart by means of a small JSON marker in the pending folder, whose
 * stage goes from "prepared" to "placed". inspect fills the folder, confirm writes the marker,
 * applyPending copies the files over the live ones at the next start, and finish removes the
 * folder with the marker in it. A folder without a readable marker counts as an abandoned
 * inspection and is dropped. Because the live files are replaced by copies, the folder stays
 * complete until finish, and an interrupted start can resume from the stage it finds.
 */
#include "shop_restore.h"

#include "backup_members.h"
#include "common/app_error.h"
#include "platform/durable_file.h"
#include "storage/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <nlohmann/json.hpp>

namespace
{
const QString kMarker = QStringLiteral("ripristino.json");
// SQLite names its side files by adding these to the database's file name. The WAL can hold
// commits that are not yet in the main file, so a copy set aside without it could lack recent
// data.
const QStringList kDatabaseCompanions = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString markerPath(const ShopRestore::Paths& paths)
{
    return QDir(paths.pending).filePath(kMarker);
}

// The text is written to a ".tmp" file and synced before it takes the marker's name, so a stop
// during the write does not leave half a marker where stage() looks.
void writeMarker(const ShopRestore::Paths& paths, const char* stage)
{
    const QString path = markerPath(paths);
    QFile file(path + QStringLiteral(".tmp"));
    const QByteArray bytes = QByteArray::fromStdString(nlohmann::json{{"stage", stage}}.dump());
    QString why;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !DurableFile::syncFile(file, &why))
        throw AppError(QStringLiteral("Preparazione del ripristino non riuscita: %1").arg(file.errorString() + why));
    file.close();
    if (!DurableFile::replaceFile(file.fileName(), path, &why) || !DurableFile::syncFolder(paths.pending, &why))
        throw AppError(QStringLiteral("Preparazione del ripristino non riuscita: %1").arg(why));
}

// Returns an empty string when the marker is absent, cannot be opened or is malformed. With
// exceptions turned off, parse gives a discarded value for bad JSON, and that fails the is_object
// test.
QString stage(const ShopRestore::Paths& paths)
{
    QFile file(markerPath(paths));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("stage") || !json["stage"].is_string())
        return {};
    return QString::fromStdString(json["stage"].get<std::string>());
}

// A file that does not exist is skipped without an error and adds nothing to setAside.
void copyAside(const QString& path, const QString& suffix, QStringList& setAside)
{
    if (!QFileInfo::exists(path))
        return;
    const QString copy = path + suffix;
    // QFile::copy refuses to overwrite, so a leftover with the same name has to go first.
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        throw AppError(QStringLiteral("Impossibile mettere da parte %1: il ripristino non è stato fatto").arg(path));
    QFile file(copy);
    if (file.open(QIODevice::ReadWrite))
        DurableFile::syncFile(file);
    setAside << copy;
}

// Puts from at to in one step (or removes to when the backup has no such
// file).
void place(const QString& from, const QString& to)
{
    QString why;
    if (!QFileInfo::exists(from)) {
        if (QFileInfo::exists(to) && !QFile::remove(to))
            throw AppError(QStringLiteral("Impossibile togliere %1").arg(to));
        return;
    }
    // The temporary file lies beside the target, which keeps the final replacement within one
    // folder. The target keeps its old content until the new bytes are complete and synced.
    const QString temporary = to + QStringLiteral(".ripristino");
    QFile::remove(temporary);
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (!QFile::copy(from, temporary))
        throw AppError(QStringLiteral("Impossibile scrivere %1").arg(temporary));
    QFile file(temporary);
    if (!file.open(QIODevice::ReadWrite) || !DurableFile::syncFile(file, &why))
        throw AppError(QStringLiteral("Impossibile scrivere %1: %2").arg(temporary, why));
    file.close();
    if (!DurableFile::replaceFile(temporary, to, &why) || !DurableFile::syncFolder(QFileInfo(to).absolutePath(), &why))
        throw AppError(QStringLiteral("Impossibile scrivere %1: %2").arg(to, why));
}
} // namespace

namespace ShopRestore
{
QString unfinishedWork(const PreferenceStore& prefs)
{
    static const QList<std::pair<QString, QString>> journals = {
        {QStringLiteral("sale_in_flight"), QStringLiteral("una vendita è in corso di certificazione")},
        {QStringLiteral("rt_sale_in_flight"), QStringLiteral("uno scontrino RT attende la conferma della stampante")},
        {QStringLiteral("void_in_flight"), QStringLiteral("un annullamento è in corso")},
        {QStringLiteral("fattura_in_flight"), QStringLiteral("una fattura è in corso di invio")},
        {QStringLiteral("close_in_flight"), QStringLiteral("una chiusura giornaliera è in corso")},
    };
    // A journal key that cannot be read counts as unfinished work too, since its content cannot
    // show that the work ended.
    QStringList reasons;
    for (const auto& [key, reason] : journals)
        if (prefs.contains(key) || prefs.unreadableKeys().contains(key))
            reasons << reason;
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("Ripristino non possibile adesso: %1. Attendi che finisca e riprova.")
        .arg(reasons.join(QStringLiteral(", ")));
}

// Writes no marker, so isPending stays false until confirm is called. Whatever exception stops the
// opening, the half-filled folder is removed before it is passed on.
ShopBackup::Opened inspect(const QString& backup, const QString& passphrase, const Paths& paths)
{
    discard(paths);
    try {
        return ShopBackup::open(backup, passphrase, paths.pending);
    } catch (...) {
        discard(paths);
        throw;
    }
}

void confirm(const Paths& paths)
{
    writeMarker(paths, "prepared");
}

void discard(const Paths& paths)
{
    QDir(paths.pending).removeRecursively();
}

// "placed" still counts as pending: the files are in position, but the caller has yet to store the
// company data and call finish.
bool isPending(const Paths& paths)
{
    const QString s = stage(paths);
    return s == QLatin1String("prepared") || s == QLatin1String("placed");
}

std::optional<Applied> applyPending(const Paths& paths, const QDateTime& now)
{
    const QString s = stage(paths);
    if (s != QLatin1String("prepared") && s != QLatin1String("placed")) {
        // An inspection never confirmed (the application stopped with the
        // dialog open) is dropped.
        if (QFileInfo::exists(paths.pending))
            discard(paths);
        return std::nullopt;
    }
    const QDir pending(paths.pending);
    Applied applied;
    // Skipped when an earlier start got as far as "placed"; otherwise the restored files would be
    // set aside as if they were the old ones. In that case setAside comes back empty.
    if (s == QLatin1String("prepared")) {
        // One suffix serves the whole restore, so its copies can be recognised together. The WAL's
        // copy, for example, ends in "-wal.prima-del-ripristino-" and the time.
        const QString suffix
            = QStringLiteral(".prima-del-ripristino-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        copyAside(paths.preferences, suffix, applied.setAside);
        for (const QString& companion : kDatabaseCompanions)
            copyAside(paths.preferences + companion, suffix, applied.setAside);
        copyAside(paths.clientsBox, suffix, applied.setAside);
        copyAside(paths.installation, suffix, applied.setAside);
        // The old database's WAL must not be replayed over the new file.
        PreferenceStore::removeFiles(paths.preferences);
        place(pending.filePath(BackupMembers::preferences()), paths.preferences);
        place(pending.filePath(BackupMembers::clients()), paths.clientsBox);
        place(pending.filePath(BackupMembers::installation()), paths.installation);
        // Written after the three files are in place. A stop before this line leaves "prepared",
        // and the next start repeats the whole block from the pending folder.
        writeMarker(paths, "placed");
    }
    QFile manifest(pending.filePath(BackupMembers::manifest()));
    if (manifest.open(QIODevice::ReadOnly)) {
        try {
            applied.createdAt = BackupManifest::fromJson(manifest.readAll(), INT_MAX).createdAt;
        } catch (const AppError&) {
            // Read and verified before it was confirmed; only the date is lost.
        }
    }
    // The company values are handed to the caller and not stored here. Entries that are not
    // strings or whose key is not in companyKeys are left out, and unreadable JSON gives an empty
    // list.
    QFile company(pending.filePath(BackupMembers::company()));
    if (company.open(QIODevice::ReadOnly)) {
        const auto json = nlohmann::ordered_json::parse(company.readAll().toStdString(), nullptr, false);
        if (json.is_object())
            for (const auto& [key, value] : json.items())
                if (value.is_string() && ShopBackup::companyKeys().contains(QString::fromStdString(key)))
                    applied.company.append(
                        {QString::fromStdString(key), QString::fromStdString(value.get<std::string>())});
    }
    return applied;
}

// Until this runs, a start that finds "placed" returns the company data again, so call it after
// that data has been stored.
void finish(const Paths& paths)
{
    discard(paths);
}
} // namespace ShopRestore
