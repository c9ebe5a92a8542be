/*
 * Turns a till's data into one verified archive and reads such an archive back for a restore. make
 * snapshots the database, gathers the small files beside it, sums the members into a manifest,
 * writes the archive under a .part name and renames it only once verifyWritten has read it back.
 * open goes the other way: decrypt if sealed, extract, then compare the members with the manifest
 * before looking inside the database. Both directions meet in the manifest, which lists the other
 * members but not itself, so the member count is expected to be one more than its list. Failures
 * leave as AppError, and nothing is shared between calls but constant tables.
 */
#include "shop_backup.h"

#include "backup_archive.h"
#include "backup_crypto.h"
#include "backup_members.h"
#include "backup_pace.h"
#include "common/app_error.h"
#include "platform/durable_file.h"
#include "shop_snapshot.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <limits>
#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

// The flush belongs to the test: QFile buffers, so a full disk may show only when the buffer is
// emptied, and the destructor would swallow that error.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("Scrittura di %1 non riuscita: %2").arg(path, file.errorString()));
}

// Feeds the file to the hash in pieces, so a database too large for memory can be summed. The
// result is lowercase hex, the same form make uses for members held in memory.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw AppError(QStringLiteral("Lettura di %1 non riuscita: %2").arg(path, file.errorString()));
    return hash.result().toHex();
}

// The ordered JSON type keeps the keys in the order of the list; a key given twice keeps its first
// place and takes the last value.
QByteArray companyJson(const QList<QPair<QString, QString>>& company)
{
    Json json = Json::object();
    for (const auto& [key, value] : company)
        json[key.toStdString()] = value.toStdString();
    return QByteArray::fromStdString(json.dump(2));
}

QList<QPair<QString, QString>> companyFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Lettura dei dati aziendali del backup non riuscita"));
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so falls into the test below.
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        throw AppError(QStringLiteral("Il backup è danneggiato: i dati aziendali non si leggono."));
    QList<QPair<QString, QString>> out;
    for (const auto& [key, value] : json.items()) {
        const QString name = QString::fromStdString(key);
        // One unknown key or non-string value refuses the whole file. A name taken out of
        // companyKeys would therefore make older backups that hold it unreadable here.
        if (!ShopBackup::companyKeys().contains(name) || !value.is_string())
            throw AppError(QStringLiteral("Il backup è danneggiato: i dati aziendali non si leggono."));
        out.append({name, QString::fromStdString(value.get<std::string>())});
    }
    return out;
}

AppError mismatch()
{
    return AppError(QStringLiteral("Il backup è danneggiato: il suo contenuto non corrisponde all'indice."));
}

// The owner's words for a failed write into the backup folder.
AppError writeFailure(const QString& folder, const std::exception& cause)
{
    // Tested from the most specific cause to the least: a missing folder would also give odd
    // storage figures, so it is ruled out before free space is asked for.
    if (!QFileInfo(folder).isDir())
        return AppError(QStringLiteral("La cartella dei backup %1 non è più raggiungibile (chiavetta rimossa?): il "
                                       "backup non è stato salvato.")
                            .arg(QDir::toNativeSeparators(folder)));
    const QStorageInfo storage(folder);
    // Less than 1 MiB left counts as a full disk, since a failed write need not leave exactly zero
    // bytes free.
    if (storage.isValid() && storage.bytesAvailable() < 1024 * 1024)
        return AppError(QStringLiteral("Spazio esaurito in %1: il backup non è stato salvato.")
                            .arg(QDir::toNativeSeparators(folder)));
    return AppError(QStringLiteral("Backup non riuscito: %1").arg(errorText(cause)));
}

// Puts the number before the first dot, so both extensions survive: with
// lirenza-2027-01-02-0700.zip.enc taken, the next try is lirenza-2027-01-02-0700-2.zip.enc. A
// leftover .part also makes a name count as taken, so it is not overwritten.
QString freeName(const QString& folder, const QString& name)
{
    QString candidate = name;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(candidate))
         || QFileInfo::exists(QDir(folder).filePath(candidate + QStringLiteral(".part")));
         ++n)
        candidate = name.left(dot) + QStringLiteral("-%1").arg(n) + name.mid(dot);
    return candidate;
}

// The file just written, read back from the disk: its manifest must be the
// one written and every member must have the size and SHA-256 of the copy
// that was checked (integrity, counts) before it went in. The members are
// summed as they are read, not written out again, and the manifest is read
// into memory: the disk the sales commit to is spared a second copy.
void verifyWritten(const QString& path, const QString& passphrase, const BackupManifest& manifest, const QString& work)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Il backup appena scritto non si rilegge: %1").arg(file.errorString()));
    const auto onlyManifest = [](const QString& name) { return name == BackupMembers::manifest(); };
    QHash<QString, BackupArchive::Extracted> members;
    // peek leaves the read position at the start, so whichever branch follows sees the file from
    // its first byte.
    if (BackupCrypto::looksEncrypted(file.peek(BackupCrypto::headerBytes()))) {
        QFile onDisk(QDir(work).filePath(QStringLiteral("archive.zip")));
        QBuffer inMemory;
        const bool large = file.size() > ShopSnapshot::MemoryCopyLimit;
        if (large)
            QDir().mkpath(work);
        QIODevice& plain = large ? static_cast<QIODevice&>(onDisk) : inMemory;
        if (!plain.open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw AppError(plain.errorString());
        // No real limit is needed here, as the file was written by make a moment ago; open, which
        // takes files from elsewhere, passes a computed one.
        BackupCrypto::decrypt(file, plain, passphrase, std::numeric_limits<qint64>::max());
        // Decrypting leaves the position at the end; the archive has to be read from the start.
        plain.seek(0);
        members = BackupArchive::read(plain, {}, onlyManifest);
    } else {
        members = BackupArchive::read(file, {}, onlyManifest);
    }
    // Compared byte for byte, so toJson must give the same text each time for the same manifest. A
    // missing manifest yields empty bytes and fails here too.
    if (members.value(BackupMembers::manifest()).bytes != manifest.toJson())
        throw mismatch();
    // The extra one is the manifest itself. Equal counts, together with the lookup of each listed
    // name below, leave no room for an unlisted member.
    if (members.size() != manifest.members.size() + 1)
        throw mismatch();
    for (const BackupManifest::Member& m : manifest.members) {
        const auto it = members.constFind(m.name);
        if (it == members.constEnd() || it->size != m.size || it->sha256 != m.sha256)
            throw mismatch();
    }
}

// mkpath also succeeds when the folder already exists, so this serves the first backup and later
// ones alike.
void ensureWritableFolder(const QString& folder)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("La cartella dei backup %1 non si può creare: il backup non è stato salvato.")
                           .arg(QDir::toNativeSeparators(folder)));
    if (!QFileInfo(folder).isWritable())
        throw AppError(QStringLiteral("La cartella dei backup %1 non si può scrivere: il backup non è stato salvato.")
                           .arg(QDir::toNativeSeparators(folder)));
}
} // namespace

namespace ShopBackup
{
// The list works as a filter on reading: companyFrom accepts these names and no others.
const QStringList& companyKeys()
{
    static const QStringList keys = {QStringLiteral("ragioneSociale"), QStringLiteral("partitaIVA"),
        QStringLiteral("indirizzo"), QStringLiteral("telefono"), QStringLiteral("email")};
    return keys;
}

// The name is exact to the minute, so two backups in the same minute ask for the same one and
// freeName tells them apart.
QString fileName(const QDateTime& when, bool encrypted)
{
    return QStringLiteral("lirenza-%1.zip%2")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmm")), encrypted ? QStringLiteral(".enc") : QString());
}

// Accepts the number freeName may add and ignores it: lirenza-2027-01-02-0700-2.zip.enc gives 2
// January 2027, 07:00. A .part file does not match, and digits that form no real date, such as
// month 13, give an invalid time.
QDateTime timeOfFileName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^lirenza-(\\d{4}-\\d{2}-\\d{2}-\\d{4})(-\\d+)?\\.zip(\\.enc)?$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    return QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmm"));
}

Made make(const Sources& sources, const QString& folder, const QString& staging, const QString& passphrase,
    const QDateTime& now, const Hooks& hooks)
{
    const auto progress = [&](int percent, const QString& step) {
        if (hooks.progress)
            hooks.progress(percent, step);
    };
    QDir().mkpath(staging);
    // Removed with its contents when make returns or throws, so the plain copies inside do not
    // outlive the call.
    QTemporaryDir work(QDir(staging).filePath(QStringLiteral("backup-XXXXXX")));
    if (!work.isValid())
        throw AppError(QStringLiteral("Impossibile preparare il backup: %1").arg(work.errorString()));
    const QDir dir(work.path());

    progress(1, QStringLiteral("Copia della base dati"));
    const auto copied = [&](int done, int total) {
        // The copy takes 1 to 60 percent: 50 pages of 100 give 1 + 2950 / 100 = 30. qMax avoids a
        // division by zero when the total is 0.
        progress(1 + 59 * done / qMax(1, total), QStringLiteral("Copia della base dati"));
        if (hooks.betweenPages)
            hooks.betweenPages(done, total);
    };
    // A database of ordinary size is copied into memory: nothing of it is
    // written to the disk the sales commit to but the archive itself.
    const QString database = dir.filePath(BackupMembers::preferences());
    // Commits not yet moved into the main file sit in the -wal file, so its size counts as well;
    // when there is none it adds 0.
    const qint64 databaseSize = QFileInfo(sources.preferencesPath).size()
        + QFileInfo(sources.preferencesPath + QStringLiteral("-wal")).size();
    // A member carries either bytes or a path. An empty path means the content is in memory, and
    // the code below chooses by that test.
    BackupArchive::Member databaseMember{BackupMembers::preferences(), {}, {}};
    ShopSnapshot::Reading reading;
    if (databaseSize <= hooks.memoryCopyLimit) {
        databaseMember.bytes = ShopSnapshot::copyDatabaseToMemory(sources.preferencesPath, copied, hooks.pagesPerStep);
        reading = ShopSnapshot::readCopy(databaseMember.bytes);
    } else {
        ShopSnapshot::copyDatabase(sources.preferencesPath, database, copied, hooks.pagesPerStep);
        databaseMember.path = database;
        reading = ShopSnapshot::readCopy(database);
    }

    Made made;
    made.manifest.schemaVersion = reading.schemaVersion;
    made.manifest.appVersion = sources.appVersion;
    made.manifest.createdAt = now;
    made.manifest.counts = reading.counts;
    QList<BackupArchive::Member> members = {databaseMember};
    if (sources.clientsBox) {
        dir.mkdir(QStringLiteral("box"));
        const QString box = dir.filePath(QStringLiteral("box/") + BackupMembers::clients());
        // countClients works on a folder, so the box is written to one of its own. The archive
        // still takes the original bytes, whatever opening the box does to this copy.
        writeFile(box, *sources.clientsBox);
        made.manifest.counts.clients = ShopSnapshot::countClients(dir.filePath(QStringLiteral("box")));
        members.append({BackupMembers::clients(), {}, *sources.clientsBox});
    }
    if (sources.installation)
        members.append({BackupMembers::installation(), {}, *sources.installation});
    members.append({BackupMembers::company(), {}, companyJson(sources.company)});
    qint64 total = 0;
    for (const BackupArchive::Member& m : members) {
        const qint64 size = m.path.isEmpty() ? m.bytes.size() : QFileInfo(m.path).size();
        const QByteArray sum = m.path.isEmpty() ? QCryptographicHash::hash(m.bytes, QCryptographicHash::Sha256).toHex()
                                                : sha256Of(m.path);
        made.manifest.members.append({m.name, size, sum});
        total += size;
    }
    // Added only after the loop, because the manifest can't hold its own sum; it goes first in the
    // archive.
    members.prepend({BackupMembers::manifest(), {}, made.manifest.toJson()});

    // Called before the try block, so its own messages reach the owner as they are instead of
    // being reworded by writeFailure.
    ensureWritableFolder(folder);
    const bool encrypted = !passphrase.isEmpty();
    const QString name = freeName(folder, fileName(now, encrypted));
    const QString part = QDir(folder).filePath(name + QStringLiteral(".part"));
    made.path = QDir(folder).filePath(name);
    try {
        progress(60, QStringLiteral("Scrittura del backup"));
        const auto written = [&](qint64 done) {
            // Writing takes 60 to 85 percent: half of the bytes give 60 + 12 = 72.
            progress(60 + int(25 * done / qMax<qint64>(1, total)), QStringLiteral("Scrittura del backup"));
        };
        // Sent to the disk a step at a time as it is written, so that the
        // sales' commits never queue behind the whole file at the final sync.
        BackupPace::PacedFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw AppError(out.errorString());
        // The shop's data: readable by its owner only, where the folder's
        // file system keeps permissions.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (encrypted) {
            // The plain archive, before it is sealed: in memory with the
            // database, on the staging disk with a database too large for it.
            QFile onDisk(dir.filePath(QStringLiteral("archive.zip")));
            QBuffer inMemory;
            // Follows the choice made for the database, so a shop too large to copy in memory does
            // not get its whole archive built there either.
            QIODevice& plain = databaseMember.path.isEmpty() ? static_cast<QIODevice&>(inMemory) : onDisk;
            if (!plain.open(QIODevice::ReadWrite | QIODevice::Truncate))
                throw AppError(plain.errorString());
            BackupArchive::write(plain, members, written);
            // The archive was just written through this device, so encryption would otherwise
            // start at its end and seal nothing.
            plain.seek(0);
            BackupCrypto::encrypt(plain, out, passphrase);
        } else {
            BackupArchive::write(out, members, written);
        }
        QString why;
        // The content must be on the disk before the rename below; otherwise a power cut could
        // leave the final name on an incomplete file.
        if (!DurableFile::syncFile(out, &why))
            throw AppError(why);
        made.bytes = out.size();
        out.close();

        // Read back from the disk before it counts as a backup.
        progress(85, QStringLiteral("Verifica del backup"));
        // Checked while still named .part, so a file that fails never carries the name of a
        // finished backup.
        verifyWritten(part, passphrase, made.manifest, dir.filePath(QStringLiteral("verify")));
        // The rename itself lives in the folder, which is why the folder is synced after it.
        if (!DurableFile::replaceFile(part, made.path, &why) || !DurableFile::syncFolder(folder, &why))
            throw AppError(why);
    } catch (const std::exception& e) {
        // The stream opened in the try block is already closed by unwinding, so the removal is not
        // held up by an open handle. The final name goes too, for a failure after the rename;
        // freeName found it unused, so no earlier backup is lost.
        QFile::remove(part);
        QFile::remove(made.path);
        throw writeFailure(folder, e);
    }
    progress(100, QStringLiteral("Backup completato"));
    return made;
}

// The folder stays filled after a success, since the returned Opened only points to it; clearing
// it is left to the caller.
Opened open(const QString& path, const QString& passphrase, const QString& folder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Il file del backup non si apre: %1").arg(file.errorString()));
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Impossibile preparare la lettura del backup in %1").arg(folder));
    QHash<QString, BackupArchive::Extracted> members;
    if (BackupCrypto::looksEncrypted(file.peek(BackupCrypto::headerBytes()))) {
        QFile plain(QDir(folder).filePath(QStringLiteral("archive.zip")));
        if (!plain.open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw AppError(QStringLiteral("Impossibile preparare la lettura del backup: %1").arg(plain.errorString()));
        qint64 limit = 0;
        // Sums the largest size allowed for each known member, plus 64 KiB apiece, so the limit on
        // the decrypted archive follows the member list when that changes.
        for (const QString& name : BackupMembers::all())
            limit += BackupMembers::maxBytes(name) + 64 * 1024;
        BackupCrypto::decrypt(file, plain, passphrase, limit);
        plain.seek(0);
        members = BackupArchive::read(plain, folder);
        plain.close();
        // Once the members are extracted the plain archive is only a second copy of them.
        plain.remove();
    } else {
        members = BackupArchive::read(file, folder);
    }
    // These two are required; the clients box, installation settings and company data may be
    // absent, as make leaves out the first two when the shop has none.
    if (!members.contains(BackupMembers::manifest()) || !members.contains(BackupMembers::preferences()))
        throw AppError(QStringLiteral("Il file non è un backup di Lirenza, oppure è danneggiato."));
    QFile manifestFile(members.value(BackupMembers::manifest()).path);
    if (!manifestFile.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Lettura dell'indice del backup non riuscita"));
    Opened opened{BackupManifest::fromJson(manifestFile.readAll(), ShopSnapshot::KnownSchemaVersion), folder, {}};
    if (members.size() != opened.manifest.members.size() + 1)
        throw mismatch();
    // Sizes and sums are settled before the database or the clients box is opened, so a damaged
    // member is refused before its content is interpreted.
    for (const BackupManifest::Member& m : opened.manifest.members) {
        const auto it = members.constFind(m.name);
        if (it == members.constEnd() || it->size != m.size || it->sha256 != m.sha256)
            throw mismatch();
    }
    const ShopSnapshot::Reading reading = ShopSnapshot::readCopy(members.value(BackupMembers::preferences()).path);
    ShopCounts counts = reading.counts;
    if (members.contains(BackupMembers::clients())) {
        // Counted on a copy: opening a box may mend it, and what is restored
        // is the member exactly as the archive holds it.
        const QString scratch = QDir(folder).filePath(QStringLiteral("conteggio-clienti"));
        // Set before the folder is created, so the scratch copy also goes when the copying or
        // counting throws.
        const auto removeScratch = qScopeGuard([&scratch] { QDir(scratch).removeRecursively(); });
        // Leftovers of an interrupted run must go first: QFile::copy does not overwrite an
        // existing file.
        QDir(scratch).removeRecursively();
        QDir().mkpath(scratch);
        if (!QFile::copy(
                members.value(BackupMembers::clients()).path, QDir(scratch).filePath(BackupMembers::clients())))
            throw AppError(QStringLiteral("Lettura dei clienti del backup non riuscita"));
        counts.clients = ShopSnapshot::countClients(scratch);
    }
    // The counts are taken again from the data itself, not trusted from the manifest. Without a
    // clients member the client count stays as readCopy gave it, just as in make, so the two still
    // agree.
    if (reading.schemaVersion != opened.manifest.schemaVersion || !(counts == opened.manifest.counts))
        throw mismatch();
    if (members.contains(BackupMembers::company()))
        opened.company = companyFrom(members.value(BackupMembers::company()).path);
    return opened;
}

// Goes through a real file so that the same path as open is exercised. input.bin stays in the
// folder beside the extracted members.
Opened openBytes(const QByteArray& bytes, const QString& passphrase, const QString& folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("input.bin"));
    writeFile(path, bytes);
    return open(path, passphrase, folder);
}
} // namespace ShopBackup
