#pragma once

#include <QString>
#include <QStringList>

// The members of a whole-shop backup archive, by their fixed names. Nothing
// else is ever read from or written to an archive, and no name read from a
// file ever becomes a path.
namespace BackupMembers
{
inline QString manifest()
{
    return QStringLiteral("manifest.json");
}
inline QString preferences()
{
    return QStringLiteral("prefs.sqlite");
}
inline QString clients()
{
    return QStringLiteral("clients.box");
}
inline QString installation()
{
    return QStringLiteral("lirenza.ini");
}
inline QString company()
{
    return QStringLiteral("azienda.json");
}
inline const QStringList& all()
{
    static const QStringList names = {manifest(), preferences(), clients(), installation(), company()};
    return names;
}
// The largest member each may be: a shop's database may grow large, the
// others are small files.
qint64 maxBytes(const QString& name);
} // namespace BackupMembers
