#pragma once

#include "catalogue/ordered_map.h"

#include <QSqlDatabase>
#include <QStringList>
#include <optional>

// The catalogue's rows in the shop database (the tables are made by Schema):
//
//   categories(position, name, name_json)           the "categories" list
//   category_lists(position, name, name_json)       the lists of "categoryItems"
//   category_items(list, sort_key, n, item, item_json)  their items, ascending
//   items(name, name_json, price/vat_code/barcode/stock with their JSON text
//         and place number seq in their map)
//
// Every *_json column holds the text the catalogue's JSON writer gives for
// that piece, so the view's text of each key is byte for byte what writing
// the whole map would give. Each write here is a few rows; the whole-map
// writes are for taking a key in (after a migration, a hand edit, a damaged
// key started afresh). All of them throw AppError.
namespace CatalogueTables
{
using Price = std::optional<double>;

// The four maps of items, in the order of their keys.
enum class Map { Prices, VatCodes, BarCodes, Stock };

void writeCategories(QSqlDatabase& db, const QStringList& categories);
// The lists' names and order; their items stay.
void writeListNames(QSqlDatabase& db, const OrderedMap<QStringList>& lists);
// Every list with its items.
void writeLists(QSqlDatabase& db, const OrderedMap<QStringList>& lists);
// One list's items, all of them.
void writeList(QSqlDatabase& db, const QString& list, const QStringList& items);
// The items of an ascending list stored as one, as the list now holds them:
// rows only for the names given (those added or removed).
void writeListItems(QSqlDatabase& db, const QString& list, const QStringList& items, const QStringList& changed);
// Whether a list is in ascending order (stored without positions).
bool isAscending(const QStringList& items);
void renameList(QSqlDatabase& db, const QString& from, const QString& to);

// Whole maps.
void writePrices(QSqlDatabase& db, const OrderedMap<Price>& map);
void writeVatCodes(QSqlDatabase& db, const OrderedMap<QString>& map);
void writeIntegers(QSqlDatabase& db, Map which, const OrderedMap<qint64>& map);
// One item's entry in each map as the map holds it (absent: removed).
void writeEntry(QSqlDatabase& db, const QString& name, const OrderedMap<Price>& map);
void writeEntry(QSqlDatabase& db, const QString& name, const OrderedMap<QString>& map);
void writeEntry(QSqlDatabase& db, Map which, const QString& name, const OrderedMap<qint64>& map);
// Drops the rows of items left in no map.
void dropUnused(QSqlDatabase& db, const QStringList& names);

// Reading back, in stored order with the stored place numbers.
QStringList readCategories(QSqlDatabase& db);
OrderedMap<QStringList> readLists(QSqlDatabase& db);
OrderedMap<Price> readPrices(QSqlDatabase& db);
OrderedMap<QString> readVatCodes(QSqlDatabase& db);
OrderedMap<qint64> readIntegers(QSqlDatabase& db, Map which);
} // namespace CatalogueTables
