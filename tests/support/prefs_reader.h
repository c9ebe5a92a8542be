#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// Reads the application's preference file (prefs.sqlite) from outside the
// application, through a read-only SQLite connection, so a test can look at
// what a running application has committed without touching it.
namespace PrefsReader
{
struct Row {
    QString type; // string, bool, int, double or stringList
    QString value; // as stored
};

// The stored row of key; nullopt when the key is absent. When the file
// cannot be read, error (if given) says why and nullopt is returned.
std::optional<Row> read(const QString& file, const QString& key, QString* error = nullptr);

// The value as JSON: a bool, a number, a string, or an array of strings for
// a string list. Texts (and list elements) that hold a JSON object or array
// are decoded, so that a test can look inside them.
QJsonValue toJson(const Row& row);
} // namespace PrefsReader
