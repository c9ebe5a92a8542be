/*
 * Stores the catalogue's lists and maps in SQLite tables and builds them again from there. Writes
 * run as prepared Qt queries on the given connection, while reads step statements on the SQLite
 * handle under that same connection. The four item maps share one row per name in items: each owns
 * a value, a JSON text and a place number, and a non-null place number is what marks the name as
 * being in that map. A whole-map write therefore blanks its own columns, upserts its entries and
 * then deletes rows that no map holds. No transaction is opened here, so a write of several
 * statements is atomic only inside one held by the caller.
 */
#include "catalogue_tables.h"

#include "catalogue/catalogue_json.h"
#include "common/app_error.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sqlite3.h>

namespace CatalogueTables
{
namespace
{
struct Columns {
    QString value; // the typed column
    QString prefix; // of <prefix>_json and <prefix>_seq
};

// Column names cannot be bound as parameters, so they are pasted into the SQL from this fixed
// table. The prefix can differ from the value column: VatCodes uses vat_code for the value but
// vat_json and vat_seq beside it.
Columns columns(Map which)
{
    switch (which) {
    case Map::Prices:
        return {QStringLiteral("price"), QStringLiteral("price")};
    case Map::VatCodes:
        return {QStringLiteral("vat_code"), QStringLiteral("vat")};
    case Map::BarCodes:
        return {QStringLiteral("barcode"), QStringLiteral("barcode")};
    case Map::Stock:
        return {QStringLiteral("stock"), QStringLiteral("stock")};
    }
    return {};
}

void check(const QSqlQuery& q, bool ok)
{
    if (!ok)
        throw AppError(QStringLiteral("Errore del database del catalogo: ") + q.lastError().text());
}

QSqlQuery prepared(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    check(q, q.prepare(sql));
    return q;
}

void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    check(q, q.exec(sql));
}

// Big-endian UTF-16: compared byte by byte as the lists are sorted, by code unit.
QByteArray sortKey(const QString& name)
{
    // The high byte goes first so that byte order equals code unit order: U+00FF gives 00 FF and
    // U+0100 gives 01 00, which sorts after it. With the low byte first, the two would swap.
    QByteArray key(name.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        key[2 * i] = char(u >> 8);
        key[2 * i + 1] = char(u & 0xff);
    }
    return key;
}

// On a name that already has a row, the update touches this map's three columns alone, so what the
// other maps keep in that row survives. The five placeholders are in the order bindEntry fills
// them.
QSqlQuery upsert(QSqlDatabase& db, Map which)
{
    const Columns c = columns(which);
    return prepared(db,
        QStringLiteral("INSERT INTO items(name, name_json, %1, %2_json, %2_seq) VALUES(?, ?, ?, ?, ?) "
                       "ON CONFLICT(name) DO UPDATE SET %1 = excluded.%1, %2_json = excluded.%2_json, "
                       "%2_seq = excluded.%2_seq")
            .arg(c.value, c.prefix));
}

// Takes a query made by upsert and can be called on it again and again, since each call rebinds
// all five places. The place number must be a real one: a null there would mean the name is not in
// the map.
void bindEntry(QSqlQuery& q, const QString& name, const QVariant& value, const QString& json, qint64 seq)
{
    q.bindValue(0, name);
    q.bindValue(1, CatalogueJson::writeString(name));
    q.bindValue(2, value);
    q.bindValue(3, json);
    q.bindValue(4, seq);
    check(q, q.exec());
}

// Blanks the columns but keeps the rows, because another map may still use them. Callers delete
// the rows that end up unused once the new entries are in.
void clearMap(QSqlDatabase& db, Map which)
{
    const Columns c = columns(which);
    exec(db,
        QStringLiteral("UPDATE items SET %1 = NULL, %2_json = NULL, %2_seq = NULL WHERE %2_seq IS NOT NULL")
            .arg(c.value, c.prefix));
}

// Leaves the row while another map holds the name: for an item with a price and a stock, removing
// the price keeps the row, and removing the stock after that deletes it.
void removeEntry(QSqlDatabase& db, Map which, const QString& name)
{
    const Columns c = columns(which);
    QSqlQuery q = prepared(db,
        QStringLiteral("UPDATE items SET %1 = NULL, %2_json = NULL, %2_seq = NULL WHERE name = ?")
            .arg(c.value, c.prefix));
    q.addBindValue(name);
    check(q, q.exec());
    dropUnused(db, {name});
}

// Tests the place numbers and not the values, since a missing price is a null value that still
// belongs to its map. A further map in this table would need its place column here, or rows held
// by that map alone would be deleted.
const QString kUnused
    = QStringLiteral("price_seq IS NULL AND vat_seq IS NULL AND barcode_seq IS NULL AND stock_seq IS NULL");

// A missing price and a non-finite one both become a typed NULL, so either reads back as no price.
// The entry itself is not lost, because its place number is stored beside it.
QVariant priceValue(const Price& p)
{
    return p && std::isfinite(*p) ? QVariant(*p) : QVariant(QMetaType::fromType<double>());
}

// Reading goes straight through SQLite: a start reads every row, and the
// Qt layer's variant per value would cost more than the rows themselves.
template <typename F> void forEachRow(QSqlDatabase& db, const QString& sql, F row)
{
    // The variant holds a sqlite3*, so its data is a pointer to that pointer. The type name is
    // compared first because another driver's handle would be misread by the cast.
    const QVariant handle = db.driver()->handle();
    sqlite3* raw = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3* const*>(handle.constData())
        : nullptr;
    if (!raw)
        throw AppError(QStringLiteral("Errore del database del catalogo: connessione non disponibile"));
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(raw, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw AppError(QStringLiteral("Errore del database del catalogo: ") + QString::fromUtf8(sqlite3_errmsg(raw)));
    // Finalizes the statement on each way out, including when the row callback throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    // The loop also ends on errors, and just SQLITE_DONE means that the rows were read to the end.
    // Rows may already have been handed over by then; the exception keeps callers from returning a
    // partial result.
    if (rc != SQLITE_DONE)
        throw AppError(QStringLiteral("Errore del database del catalogo: ") + QString::fromUtf8(sqlite3_errmsg(raw)));
}

// A NULL column gives a null string. The byte count is asked for after the UTF-16 text, as that
// call may convert the value, and is halved to count code units. The characters are copied because
// SQLite's buffer does not outlast the next step.
QString textAt(sqlite3_stmt* stmt, int column)
{
    const void* text = sqlite3_column_text16(stmt, column);
    return text ? QString(static_cast<const QChar*>(text), sqlite3_column_bytes16(stmt, column) / 2) : QString();
}

// valueOf must read column 1; name and place number are columns 0 and 2. Rows have to arrive by
// rising place number, because insertAt replaces a number not above the last one with the next
// free one. Read in order, gaps such as 1, 4, 9 survive, and later single-entry writes still agree
// with the stored order.
template <typename V, typename F> OrderedMap<V> readMap(QSqlDatabase& db, Map which, F valueOf)
{
    const Columns c = columns(which);
    OrderedMap<V> map;
    forEachRow(db,
        QStringLiteral("SELECT name, %1, %2_seq FROM items WHERE %2_seq IS NOT NULL ORDER BY %2_seq")
            .arg(c.value, c.prefix),
        [&](sqlite3_stmt* stmt) { map.insertAt(textAt(stmt, 0), valueOf(stmt), sqlite3_column_int64(stmt, 2)); });
    return map;
}
} // namespace

void writeCategories(QSqlDatabase& db, const QStringList& categories)
{
    exec(db, QStringLiteral("DELETE FROM categories"));
    QSqlQuery q = prepared(db, QStringLiteral("INSERT INTO categories(position, name, name_json) VALUES(?, ?, ?)"));
    for (qsizetype i = 0; i < categories.size(); ++i) {
        q.bindValue(0, i);
        q.bindValue(1, categories.at(i));
        q.bindValue(2, CatalogueJson::writeString(categories.at(i)));
        check(q, q.exec());
    }
}

// Compares the stored names with the new ones before replacing them, so that the items of vanished
// lists can be found. A renamed list looks vanished here: renameList has to move its items first,
// or they are deleted under the old name.
void writeListNames(QSqlDatabase& db, const OrderedMap<QStringList>& lists)
{
    // The items of the lists that are gone go with them.
    QStringList gone;
    {
        // The block closes this SELECT before the table it reads is emptied below.
        QSqlQuery q(db);
        check(q, q.exec(QStringLiteral("SELECT name FROM category_lists")));
        while (q.next())
            if (!lists.contains(q.value(0).toString()))
                gone << q.value(0).toString();
    }
    QSqlQuery drop = prepared(db, QStringLiteral("DELETE FROM category_items WHERE list = ?"));
    for (const QString& name : std::as_const(gone)) {
        drop.bindValue(0, name);
        check(drop, drop.exec());
    }
    exec(db, QStringLiteral("DELETE FROM category_lists"));
    QSqlQuery q = prepared(db, QStringLiteral("INSERT INTO category_lists(position, name, name_json) VALUES(?, ?, ?)"));
    qint64 position = 0;
    for (const auto& e : lists) {
        q.bindValue(0, position++);
        q.bindValue(1, e.key());
        q.bindValue(2, CatalogueJson::writeString(e.key()));
        check(q, q.exec());
    }
}

// Equal neighbours are allowed, and empty or one-item lists pass. The comparison is by code unit,
// matching sortKey, so "Zebra" comes before "apple".
bool isAscending(const QStringList& items)
{
    return std::is_sorted(items.cbegin(), items.cend(), [](const QString& a, const QString& b) { return a < b; });
}

// Names go first, then the item table is emptied as a whole, which also removes rows filed under a
// name that has no list.
void writeLists(QSqlDatabase& db, const OrderedMap<QStringList>& lists)
{
    writeListNames(db, lists);
    exec(db, QStringLiteral("DELETE FROM category_items"));
    for (const auto& e : lists)
        writeList(db, e.key(), e.value());
}

void writeList(QSqlDatabase& db, const QString& list, const QStringList& items)
{
    QSqlQuery drop = prepared(db, QStringLiteral("DELETE FROM category_items WHERE list = ?"));
    drop.addBindValue(list);
    check(drop, drop.exec());
    QSqlQuery q = prepared(db,
        QStringLiteral(
            "INSERT INTO category_items(list, position, sort_key, n, item, item_json) VALUES(?, ?, ?, ?, ?, ?)"));
    // An ascending list gets null positions, so reading falls back to the sort key and one item
    // can be added without renumbering the rest. A list such as "b", "a" gets positions 0 and 1 to
    // keep its own order.
    const bool ascending = isAscending(items);
    QHash<QString, qint64> seen;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        q.bindValue(0, list);
        q.bindValue(1, ascending ? QVariant(QMetaType::fromType<qint64>()) : QVariant(qint64(i)));
        q.bindValue(2, sortKey(item));
        // Numbers the copies of an equal item: "a", "a", "b" gives 0, 1, 0.
        q.bindValue(3, seen[item]++);
        q.bindValue(4, item);
        q.bindValue(5, CatalogueJson::writeString(item));
        check(q, q.exec());
    }
}

// Needs items in ascending order, for the binary search, and rows stored without positions: the
// inserts leave position out, and in a list with positions such rows would sort ahead of the
// others. Each changed name is deleted and written again with as many copies as the list now has.
void writeListItems(QSqlDatabase& db, const QString& list, const QStringList& items, const QStringList& changed)
{
    QSqlQuery drop = prepared(db, QStringLiteral("DELETE FROM category_items WHERE list = ? AND item = ?"));
    QSqlQuery add = prepared(
        db, QStringLiteral("INSERT INTO category_items(list, sort_key, n, item, item_json) VALUES(?, ?, ?, ?, ?)"));
    for (const QString& name : changed) {
        drop.bindValue(0, list);
        drop.bindValue(1, name);
        check(drop, drop.exec());
        // The list is ascending: its copies of the name sit together.
        const auto [from, to] = std::equal_range(items.cbegin(), items.cend(), name);
        // For "b" in "a", "b", "b", "c" the range spans two, giving copies 0 and 1. A name no
        // longer in the list has an empty range, so its deletion stands.
        for (qint64 n = 0; n < to - from; ++n) {
            add.bindValue(0, list);
            add.bindValue(1, sortKey(name));
            add.bindValue(2, n);
            add.bindValue(3, name);
            add.bindValue(4, CatalogueJson::writeString(name));
            check(add, add.exec());
        }
    }
}

// Moves the item rows alone. The name in category_lists changes with writeListNames, which must
// run afterwards.
void renameList(QSqlDatabase& db, const QString& from, const QString& to)
{
    QSqlQuery q = prepared(db, QStringLiteral("UPDATE category_items SET list = ? WHERE list = ?"));
    q.addBindValue(to);
    q.addBindValue(from);
    check(q, q.exec());
}

void writePrices(QSqlDatabase& db, const OrderedMap<Price>& map)
{
    clearMap(db, Map::Prices);
    QSqlQuery q = upsert(db, Map::Prices);
    for (const auto& e : map)
        bindEntry(q, e.key(), priceValue(e.value()), CatalogueJson::writePrice(e.value()), e.seq());
    // Comes last because only after the upserts is it known which of the blanked rows no map uses.
    exec(db, QStringLiteral("DELETE FROM items WHERE ") + kUnused);
}

void writeVatCodes(QSqlDatabase& db, const OrderedMap<QString>& map)
{
    clearMap(db, Map::VatCodes);
    QSqlQuery q = upsert(db, Map::VatCodes);
    for (const auto& e : map)
        bindEntry(q, e.key(), e.value(), CatalogueJson::writeString(e.value()), e.seq());
    exec(db, QStringLiteral("DELETE FROM items WHERE ") + kUnused);
}

// The JSON text of an integer is its plain decimal digits, so no JSON writer is needed.
void writeIntegers(QSqlDatabase& db, Map which, const OrderedMap<qint64>& map)
{
    clearMap(db, which);
    QSqlQuery q = upsert(db, which);
    for (const auto& e : map)
        bindEntry(q, e.key(), e.value(), QString::number(e.value()), e.seq());
    exec(db, QStringLiteral("DELETE FROM items WHERE ") + kUnused);
}

void writeEntry(QSqlDatabase& db, const QString& name, const OrderedMap<Price>& map)
{
    // A found entry may hold no price. It is still written, as a null value with a place number; a
    // null pointer means the name is absent and its entry goes.
    if (const Price* p = map.find(name)) {
        QSqlQuery q = upsert(db, Map::Prices);
        bindEntry(q, name, priceValue(*p), CatalogueJson::writePrice(*p), map.seqOf(name));
    } else {
        removeEntry(db, Map::Prices, name);
    }
}

void writeEntry(QSqlDatabase& db, const QString& name, const OrderedMap<QString>& map)
{
    if (const QString* code = map.find(name)) {
        QSqlQuery q = upsert(db, Map::VatCodes);
        bindEntry(q, name, *code, CatalogueJson::writeString(*code), map.seqOf(name));
    } else {
        removeEntry(db, Map::VatCodes, name);
    }
}

void writeEntry(QSqlDatabase& db, Map which, const QString& name, const OrderedMap<qint64>& map)
{
    if (const qint64* v = map.find(name)) {
        QSqlQuery q = upsert(db, which);
        bindEntry(q, name, *v, QString::number(*v), map.seqOf(name));
    } else {
        removeEntry(db, which, name);
    }
}

// The condition is part of the DELETE, so names still held by a map, or without a row, can be
// passed without effect.
void dropUnused(QSqlDatabase& db, const QStringList& names)
{
    QSqlQuery q = prepared(db, QStringLiteral("DELETE FROM items WHERE name = ? AND ") + kUnused);
    for (const QString& name : names) {
        q.bindValue(0, name);
        check(q, q.exec());
    }
}

QStringList readCategories(QSqlDatabase& db)
{
    QStringList out;
    forEachRow(db, QStringLiteral("SELECT name FROM categories ORDER BY position"),
        [&](sqlite3_stmt* stmt) { out << textAt(stmt, 0); });
    return out;
}

// Inserting the names first fixes the order of the lists and keeps those without items. The second
// query visits lists in name order, which changes nothing but the order of filling.
OrderedMap<QStringList> readLists(QSqlDatabase& db)
{
    OrderedMap<QStringList> lists;
    forEachRow(db, QStringLiteral("SELECT name FROM category_lists ORDER BY position"),
        [&](sqlite3_stmt* stmt) { lists.insert(textAt(stmt, 0), {}); });
    QString current;
    QStringList* list = nullptr;
    forEachRow(db, QStringLiteral("SELECT list, item FROM category_items ORDER BY list, position, sort_key, n"),
        [&](sqlite3_stmt* stmt) {
            const QString name = textAt(stmt, 0);
            // Looks the list up once per run of rows. The pointer stays valid because nothing is
            // inserted into the map during this pass. Rows whose list has no name row find nothing
            // and are skipped.
            if (!list || name != current) {
                current = name;
                list = lists.find(name);
            }
            if (list)
                list->append(textAt(stmt, 1));
        });
    return lists;
}

OrderedMap<Price> readPrices(QSqlDatabase& db)
{
    return readMap<Price>(db, Map::Prices, [](sqlite3_stmt* stmt) {
        // SQLite returns 0.0 for a NULL read as a double, so without the type test a missing price
        // would come back as a price of zero.
        return sqlite3_column_type(stmt, 1) == SQLITE_NULL ? Price() : Price(sqlite3_column_double(stmt, 1));
    });
}

OrderedMap<QString> readVatCodes(QSqlDatabase& db)
{
    // An empty code was bound as a null text: it reads back empty.
    return readMap<QString>(db, Map::VatCodes, [](sqlite3_stmt* stmt) {
        const QString code = textAt(stmt, 1);
        return code.isNull() ? QStringLiteral("") : code;
    });
}

OrderedMap<qint64> readIntegers(QSqlDatabase& db, Map which)
{
    return readMap<qint64>(db, which, [](sqlite3_stmt* stmt) { return qint64(sqlite3_column_int64(stmt, 1)); });
}
} // namespace CatalogueTables
