#pragma once

#include <QString>

class QFile;

// Writes that must survive a power cut: the data of a file, and the names in
// a folder (a new file, a rename).
namespace DurableFile
{
// Pushes what was written to the file (Qt's buffer, then the system cache) to
// the disk. False, with the reason in error, when the file is not open or the
// system refuses.
bool syncFile(QFile& file, QString* error = nullptr);

// Makes the folder's entries durable after a file was created or renamed in
// it. False, with the reason, when the folder cannot be opened.
bool syncFolder(const QString& path, QString* error = nullptr);

// Renames from over to in one step: afterwards either the old or the new
// file is at to, never neither. False, with the reason, when refused.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);
} // namespace DurableFile
