#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Tools for damaging stored files the way the real world does: byte edits of
// the files themselves and edits through the sqlite3 command-line tool.
namespace DamageTools
{
// Runs sql through the sqlite3 program on file; empty on success, else its
// error output.
QString sqlite(const QString& file, const QString& sql);

// Every row of a preference file as "type|value" by key, read through the
// sqlite3 program (so no Qt code of ours is involved).
QMap<QString, QString> prefRows(const QString& file);

QByteArray readBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);
// XORs one byte of the file at offset with mask.
bool flipByte(const QString& path, qint64 offset, quint8 mask = 0x20);
} // namespace DamageTools
