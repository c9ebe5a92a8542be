#pragma once

#include <QString>
#include <nlohmann/json.hpp>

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

// Reads and checks the whole file first, then writes every key in one
// transaction; on any error nothing is written. A file without
// "categoryItems" is refused, since importing it would empty the item maps.
// Throws NotFound, or AppError with the reason.
void importFrom(PreferenceStore& prefs, const QString& path);
} // namespace CatalogueBackup
