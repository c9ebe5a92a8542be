#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;

// The catalogue's backup file, "shared_prefs_backup.json" in the documents
// folder: one JSON object whose values are the JSON texts of the catalogue
// preferences, the four item maps reduced to the items some category lists.
// Nothing else (ledger, settings, credentials, company data) goes in it.
namespace CatalogueBackup
{
QString backupFilePath();

// The object the file holds. Throws when a stored catalogue preference does
// not decode.
nlohmann::ordered_json build(const PreferenceStore& prefs);

// Writes the backup atomically: an export that fails or is cut short leaves
// the previous file as it was. Throws AppError on any failure.
void exportTo(const PreferenceStore& prefs, const QString& path);

// The file is absent.
class NotFound : public std::runtime_error
{
public:
    NotFound()
        : std::runtime_error("backup file not found")
    {
    }
};

// What an import accepts: a file a shop's own export could have written.
// Larger files, longer texts or more items than this are refused whole.
inline constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
// No screen limits a name; this is the longest description an e-invoice
// line takes, far beyond any real item or category.
inline constexpr qsizetype kMaxTextLength = 1000;
// Twice the largest catalogue the app is measured with.
inline constexpr qsizetype kMaxItems = 100000;

// The preference writes a checked file stands for, in order.
struct Contents {
    QList<QPair<QString, QString>> writes;
    qsizetype items = 0;
};

// Called with 0..100 as the reading goes on.
using Progress = std::function<void(int percent)>;

// Checks a backup's bytes: every value readable in its own shape, prices
// within a double, texts no longer than kMaxTextLength and free of control
// characters, at most kMaxItems items, each listed category in
// "categories" (or, when the file has none, in storedCategories unless
// that is empty) and each item map entry for a listed item. Throws AppError
// with the reason in Italian. Touches no store: safe on any thread.
Contents check(
    const QByteArray& bytes, const std::optional<QStringList>& storedCategories, const Progress& progress = {});

// Reads the file (refused by its size before it is read) and checks it.
// Throws NotFound or AppError. Safe on any thread.
Contents read(const QString& path, const std::optional<QStringList>& storedCategories, const Progress& progress = {});

// The stored categories a file without "categories" is checked against:
// none when the preference is absent or does not read.
std::optional<QStringList> storedCategories(const PreferenceStore& prefs);

// Writes checked contents in one transaction.
void apply(PreferenceStore& prefs, const Contents& contents);

// Reads and checks the whole file first, then writes every key in one
// transaction; on any error nothing is written. A file without
// "categoryItems" is refused, since importing it would empty the item maps.
// Throws NotFound, or AppError with the reason.
void importFrom(PreferenceStore& prefs, const QString& path);

// The same, with the reading and checking on a worker thread so that a
// large file never holds up the screen; progress and the writes happen on
// the calling thread. Throws as importFrom.
QCoro::Task<> importInBackground(PreferenceStore& prefs, QString path, Progress progress);
} // namespace CatalogueBackup
