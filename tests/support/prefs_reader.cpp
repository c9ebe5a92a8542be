#include "prefs_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace PrefsReader
{

std::optional<Row> read(const QString& file, const QString& key, QString* error)
{
    const QString connection = QStringLiteral("prefs-reader-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<Row> row;
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT type, value FROM prefs WHERE key = ?"));
            q.addBindValue(key);
            if (!q.exec())
                problem = q.lastError().text();
            else if (q.next())
                row = Row{q.value(0).toString(), q.value(1).toString()};
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (error)
        *error = problem;
    return row;
}

namespace
{
QJsonValue decodedText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &parseError);
        if (parseError.error == QJsonParseError::NoError)
            return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    return text;
}
} // namespace

QJsonValue toJson(const Row& row)
{
    if (row.type == QLatin1String("bool"))
        return row.value == QLatin1String("true");
    if (row.type == QLatin1String("int") || row.type == QLatin1String("double"))
        return row.value.toDouble();
    if (row.type == QLatin1String("stringList")) {
        QJsonArray out;
        for (const auto& element : QJsonDocument::fromJson(row.value.toUtf8()).array())
            out.append(decodedText(element.toString()));
        return out;
    }
    return decodedText(row.value);
}

} // namespace PrefsReader
