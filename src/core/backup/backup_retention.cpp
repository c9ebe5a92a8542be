/*
 * Chooses which backups in a folder stay, going by the time in each file's name, and removes the
 * others. apply lists the folder with backupsIn, has toDelete pick the names without touching the
 * disk, and then deletes them. A file that cannot be removed is left out of the result and comes
 * up again at the next call.
 */
#include "backup_retention.h"

#include "shop_backup.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace BackupRetention
{
QList<File> backupsIn(const QString& folder)
{
    QList<File> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QDateTime time = ShopBackup::timeOfFileName(name);
        if (time.isValid())
            files.append({name, time});
    }
    // Equal times are ordered by name, so the result does not depend on the listing.
    std::sort(files.begin(), files.end(),
        [](const File& a, const File& b) { return a.time != b.time ? a.time < b.time : a.name < b.name; });
    return files;
}

QStringList toDelete(const QList<File>& files, const QDateTime& now)
{
    QList<File> sorted = files;
    std::sort(sorted.begin(), sorted.end(),
        [](const File& a, const File& b) { return a.time != b.time ? a.time < b.time : a.name < b.name; });
    QSet<QString> keep;
    // With 40 files this starts at index 10; with 12 it starts at 0 and keeps them all.
    for (qsizetype i = qMax<qsizetype>(0, sorted.size() - KeepNewest); i < sorted.size(); ++i)
        keep.insert(sorted[i].name);
    // The month of now and the eleven before it.
    const QDate thisMonth(now.date().year(), now.date().month(), 1);
    // In March 2027 this is April 2026.
    const QDate firstMonth = thisMonth.addMonths(-(KeepMonths - 1));
    QSet<QDate> monthsSeen;
    for (const File& f : sorted) {
        const QDate month(f.time.date().year(), f.time.date().month(), 1);
        if (month < firstMonth || month > thisMonth || monthsSeen.contains(month))
            continue;
        // The list runs oldest first, so the file kept is the month's earliest.
        monthsSeen.insert(month);
        keep.insert(f.name);
    }
    QStringList out;
    for (const File& f : sorted)
        if (!keep.contains(f.name))
            out << f.name;
    return out;
}

QStringList apply(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    QStringList deleted;
    for (const QString& name : toDelete(backupsIn(folder), now))
        if (QFile::remove(dir.filePath(name)))
            deleted << name;
    // Without its five characters ".part" the name must still read as a backup's.
    for (const QString& name : dir.entryList({QStringLiteral("lirenza-*.part")}, QDir::Files))
        if (ShopBackup::timeOfFileName(name.chopped(5)).isValid() && QFile::remove(dir.filePath(name)))
            deleted << name;
    return deleted;
}
} // namespace BackupRetention
