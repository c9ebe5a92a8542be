#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Which backup files of a folder to keep: the newest 30, and the first of
// each month of the last twelve. Only files named as backups count; nothing
// else in the folder is ever touched.
namespace BackupRetention
{
constexpr int KeepNewest = 30;
constexpr int KeepMonths = 12;

struct File {
    QString name;
    QDateTime time; // from its name
};

// The backup files of a folder, oldest first.
QList<File> backupsIn(const QString& folder);
// The names among files to delete at now.
QStringList toDelete(const QList<File>& files, const QDateTime& now);
// Deletes them (and parts left by a write that never ended); returns the
// names deleted.
QStringList apply(const QString& folder, const QDateTime& now);
} // namespace BackupRetention
