#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QIODevice;

// The archive of a whole-shop backup: a zip file (deflate) written and read
// through libarchive.
namespace BackupArchive
{
// A member to write: from the file at path, or else from bytes.
struct Member {
    QString name;
    QString path;
    QByteArray bytes;
};
// Writes the members in order to out. progress(bytesDone) runs after each
// block. Throws AppError.
void write(QIODevice& out, const QList<Member>& members, const std::function<void(qint64)>& progress = {});
// The same, each member (archive name, file to take it from).
void write(QIODevice& out, const QList<std::pair<QString, QString>>& members,
    const std::function<void(qint64)>& progress = {});

struct Extracted {
    QString path; // the file in the staging folder
    QByteArray bytes; // the member itself, when read into memory
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
};
// Reads every member of the archive in into files of folder, each under its
// own fixed name. Refuses (AppError, nothing kept that the caller would use)
// a file that is not such an archive, a member of another name or kind, a
// member twice, an encrypted member, or one larger than its limit.
// keep, when given, says which members are written out; the others are only
// measured and summed (their path stays empty). With folder empty, the kept
// members are held in memory (bytes) instead: for small ones only, each is
// bounded by its own limit.
QHash<QString, Extracted> read(
    QIODevice& in, const QString& folder, const std::function<bool(const QString&)>& keep = {});
} // namespace BackupArchive
