#include "damage_tools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace DamageTools
{

namespace
{
QString runSqlite(const QString& file, const QStringList& options, const QString& sql, QByteArray* out)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), options + QStringList{file, sql});
    if (!p.waitForFinished(30000))
        return QStringLiteral("sqlite3 did not finish: ") + p.errorString();
    if (out)
        *out = p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return err.isEmpty() ? QStringLiteral("sqlite3 failed") : err;
    return {};
}
} // namespace

QString sqlite(const QString& file, const QString& sql)
{
    return runSqlite(file, {}, sql, nullptr);
}

QMap<QString, QString> prefRows(const QString& file)
{
    QByteArray out;
    // One JSON array of objects keeps values with newlines or separators intact.
    const QString error
        = runSqlite(file, {QStringLiteral("-json")}, QStringLiteral("SELECT key, type, value FROM prefs"), &out);
    QMap<QString, QString> rows;
    if (!error.isEmpty()) {
        rows.insert(QStringLiteral("<error>"), error);
        return rows;
    }
    const auto doc = QJsonDocument::fromJson(out);
    for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        rows.insert(o.value(QLatin1String("key")).toString(),
            o.value(QLatin1String("type")).toString() + QLatin1Char('|') + o.value(QLatin1String("value")).toString());
    }
    return rows;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool flipByte(const QString& path, qint64 offset, quint8 mask)
{
    QByteArray bytes = readBytes(path);
    if (offset < 0 || offset >= bytes.size())
        return false;
    bytes[offset] = char(quint8(bytes[offset]) ^ mask);
    return writeBytes(path, bytes);
}
} // namespace DamageTools
