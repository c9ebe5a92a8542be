/*
 * Turns the catalogue preferences into one backup file and back. build() reads them from the
 * store, gathers the names found in the category lists and filters the four item maps by them;
 * exportTo() writes that object out. importFrom() goes the other way in two passes: it collects
 * checked pairs of key and text in a list, then stores the list inside a transaction. The values
 * stay JSON texts inside the outer JSON, so an imported text reaches the store without being
 * encoded again.
 */
#include "catalogue_backup.h"

#include "catalogue_json.h"
#include "common/app_error.h"
#include "storage/preference_store.h"
#include "storage/storage_paths.h"

#include <QFile>
#include <QSaveFile>
#include <unordered_set>

namespace CatalogueBackup
{
namespace
{
using Json = nlohmann::ordered_json;

const char* const kItemMaps[] = {"itemPrices", "VATCodes", "barCodes", "stockList"};

// Each item map checked with the reader of its own shape.
void checkShape(const QString& key, const QString& text)
{
    // The decoded result is dropped; what counts is the exception a malformed text raises.
    // barCodes and stockList share the last branch, as both hold whole numbers.
    if (key == QLatin1String("categories"))
        CatalogueJson::readStringList(key, text);
    else if (key == QLatin1String("categoryItems"))
        CatalogueJson::readStringLists(key, text);
    else if (key == QLatin1String("itemPrices"))
        CatalogueJson::readPrices(key, text);
    else if (key == QLatin1String("VATCodes"))
        CatalogueJson::readStrings(key, text);
    else
        CatalogueJson::readIntegers(key, text);
}
} // namespace

QString backupFilePath()
{
    return StoragePaths::documentsDir() + QStringLiteral("/shared_prefs_backup.json");
}

Json build(const PreferenceStore& prefs)
{
    Json backup = Json::object();
    if (const auto categories = prefs.getString(QStringLiteral("categories")))
        backup["categories"] = categories->toStdString();
    const auto categoryItems = prefs.getString(QStringLiteral("categoryItems"));
    // Without category lists there are no names to filter by, so the item maps are left out as
    // well.
    if (!categoryItems)
        return backup;
    backup["categoryItems"] = categoryItems->toStdString();

    // Names are held as UTF-8, the form of the JSON keys they are compared with below.
    std::unordered_set<std::string> known;
    const auto lists = CatalogueJson::readStringLists(QStringLiteral("categoryItems"), *categoryItems);
    for (const auto& entry : lists)
        for (const QString& item : entry.value())
            known.insert(item.toStdString());
    // A map that is not stored counts as {}. With only Pane in the lists, {"Pane":5,"Latte":2}
    // becomes {"Pane":5}; a map left with no entries is omitted, and importFrom() later writes {}
    // for it.
    for (const char* key : kItemMaps) {
        const Json stored
            = Json::parse(prefs.getString(QLatin1String(key)).value_or(QStringLiteral("{}")).toStdString());
        if (!stored.is_object())
            throw AppError(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(key)));
        Json reduced = Json::object();
        for (const auto& [name, value] : stored.items())
            if (known.contains(name))
                reduced[name] = value;
        if (!reduced.empty())
            backup[key] = reduced.dump();
    }
    return backup;
}

void exportTo(const PreferenceStore& prefs, const QString& path)
{
    // Built before the file is opened, so a preference that does not decode throws without
    // touching the disk.
    const QByteArray bytes = QByteArray::fromStdString(build(prefs).dump());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(file.errorString());
    // The bytes sit in the file's buffer until flushed; commit() would not
    // report a failed final flush (a full disk) and would put an empty file
    // in place of the earlier backup.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read first, since cancelWriting() puts its own message in place of the cause.
        const QString error = file.errorString();
        file.cancelWriting();
        throw AppError(error);
    }
    if (!file.commit())
        throw AppError(file.errorString());
}

void importFrom(PreferenceStore& prefs, const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw NotFound();
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.errorString());
    const Json backup = Json::parse(file.readAll().toStdString());
    if (!backup.is_object())
        throw AppError(QStringLiteral("il backup non è un oggetto JSON"));
    if (!backup.contains("categoryItems"))
        throw AppError(QStringLiteral("il backup non contiene \"categoryItems\""));

    // Every value is checked before the first write.
    QList<QPair<QString, QString>> writes;
    for (const char* key : {"categories", "categoryItems", "itemPrices", "VATCodes", "barCodes", "stockList"}) {
        const QString name = QLatin1String(key);
        if (!backup.contains(key)) {
            // An item map the file lacks is emptied, so entries of the present catalogue do not
            // mix with the imported items; a missing "categories" keeps its stored value.
            if (name != QLatin1String("categories"))
                writes.append({name, QStringLiteral("{}")});
            continue;
        }
        if (!backup.at(key).is_string())
            throw AppError(QStringLiteral("%1 non è un testo").arg(name));
        const QString text = QString::fromStdString(backup.at(key).get<std::string>());
        checkShape(name, text);
        writes.append({name, text});
    }
    PreferenceStore::Transaction transaction(prefs);
    for (const auto& [key, text] : writes)
        prefs.setString(key, text);
    transaction.commit();
}
} // namespace CatalogueBackup
