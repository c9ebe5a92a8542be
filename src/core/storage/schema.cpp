#include "schema.h"

#include "common/app_error.h"
#include "storage_log.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace
{
QString failureText(const QSqlQuery& q)
{
    return QStringLiteral("Errore del database delle preferenze: ") + q.lastError().text();
}

void run(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw AppError(failureText(q));
}

bool tableExists(QSqlQuery& q, const QString& name)
{
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        throw AppError(failureText(q));
    const bool found = q.next();
    q.finish();
    return found;
}

// Version 1: the key/value rows move to pref_values and "prefs" becomes the
// view over them, writable like the table it was.
void keyValueRowsBehindAView(QSqlQuery& q)
{
    if (tableExists(q, QStringLiteral("prefs")))
        run(q, QStringLiteral("ALTER TABLE prefs RENAME TO pref_values"));
    else
        run(q,
            QStringLiteral("CREATE TABLE pref_values(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL)"));
    run(q, QStringLiteral("CREATE VIEW prefs(key, type, value) AS SELECT key, type, value FROM pref_values"));
    // The statement's own conflict clause (INSERT OR REPLACE) applies to the
    // one inside the trigger, as it would to the table.
    run(q,
        QStringLiteral("CREATE TRIGGER prefs_insert INSTEAD OF INSERT ON prefs BEGIN "
                       "INSERT INTO pref_values(key, type, value) VALUES(NEW.key, NEW.type, NEW.value); END"));
    run(q,
        QStringLiteral("CREATE TRIGGER prefs_update INSTEAD OF UPDATE ON prefs BEGIN "
                       "UPDATE pref_values SET key = NEW.key, type = NEW.type, value = NEW.value "
                       "WHERE key = OLD.key; END"));
    run(q,
        QStringLiteral("CREATE TRIGGER prefs_delete INSTEAD OF DELETE ON prefs BEGIN "
                       "DELETE FROM pref_values WHERE key = OLD.key; END"));
}
// The JSON text of a catalogue key rebuilt from its table: the entries'
// texts joined by commas in the order given. The window's frame is the whole
// table, taken in that order, so the join follows it by definition.
QString joined(const QString& entry, const QString& from, const QString& order)
{
    return QStringLiteral("ifnull((SELECT group_concat(%1, ',') OVER (ORDER BY %3 ROWS BETWEEN UNBOUNDED PRECEDING "
                          "AND UNBOUNDED FOLLOWING) FROM %2 LIMIT 1), '')")
        .arg(entry, from, order);
}

// One key of the view, shown while table_keys lists it.
QString tableKeyRow(const QString& key, const QString& valueSql)
{
    return QStringLiteral(
        " UNION ALL SELECT '%1', 'string', %2 WHERE EXISTS(SELECT 1 FROM table_keys WHERE key = '%1')")
        .arg(key, valueSql);
}

QString mapText(const QString& column)
{
    return QStringLiteral("'{' || ")
        + joined(QStringLiteral("name_json || ':' || %1_json").arg(column),
            QStringLiteral("items WHERE %1_seq IS NOT NULL").arg(column), QStringLiteral("%1_seq").arg(column))
        + QStringLiteral(" || '}'");
}

void createPrefsView(QSqlQuery& q)
{
    run(q, QStringLiteral("DROP VIEW IF EXISTS prefs"));
    const QString members
        = QStringLiteral("(SELECT DISTINCT list, group_concat(item_json, ',') OVER (PARTITION BY list ORDER BY "
                         "position, sort_key, n ROWS "
                         "BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS items FROM category_items)");
    const QString lists
        = QStringLiteral("(SELECT l.position AS position, l.name_json || ':[' || ifnull(m.items, '') || "
                         "']' AS entry FROM category_lists l LEFT JOIN %1 m ON m.list = l.name)")
              .arg(members);
    QString sql = QStringLiteral("CREATE VIEW prefs(key, type, value) AS SELECT key, type, value FROM pref_values");
    sql += tableKeyRow(QStringLiteral("categories"),
        QStringLiteral("'[' || ")
            + joined(QStringLiteral("name_json"), QStringLiteral("categories"), QStringLiteral("position"))
            + QStringLiteral(" || ']'"));
    sql += tableKeyRow(QStringLiteral("categoryItems"),
        QStringLiteral("'{' || ") + joined(QStringLiteral("entry"), lists, QStringLiteral("position"))
            + QStringLiteral(" || '}'"));
    sql += tableKeyRow(QStringLiteral("itemPrices"), mapText(QStringLiteral("price")));
    sql += tableKeyRow(QStringLiteral("VATCodes"), mapText(QStringLiteral("vat")));
    sql += tableKeyRow(QStringLiteral("barCodes"), mapText(QStringLiteral("barcode")));
    sql += tableKeyRow(QStringLiteral("stockList"), mapText(QStringLiteral("stock")));
    run(q, sql);
    // The statement's own conflict clause (INSERT OR REPLACE) applies to the
    // ones inside the trigger, as it would to the table. A key written
    // through the view is read from its row from then on.
    run(q,
        QStringLiteral("CREATE TRIGGER prefs_insert INSTEAD OF INSERT ON prefs BEGIN "
                       "INSERT INTO pref_values(key, type, value) VALUES(NEW.key, NEW.type, NEW.value); "
                       "DELETE FROM table_keys WHERE key = NEW.key; END"));
    run(q,
        QStringLiteral("CREATE TRIGGER prefs_update INSTEAD OF UPDATE ON prefs BEGIN "
                       "DELETE FROM pref_values WHERE key = OLD.key; "
                       "INSERT INTO pref_values(key, type, value) VALUES(NEW.key, NEW.type, NEW.value); "
                       "DELETE FROM table_keys WHERE key IN (OLD.key, NEW.key); END"));
    run(q,
        QStringLiteral("CREATE TRIGGER prefs_delete INSTEAD OF DELETE ON prefs BEGIN "
                       "DELETE FROM pref_values WHERE key = OLD.key; "
                       "DELETE FROM table_keys WHERE key = OLD.key; END"));
}

// Version 2: the catalogue in tables. Its six keys are shown by the view,
// built from the tables, once the catalogue has taken them in (table_keys);
// until then their rows stay as they are. What version 1 held is kept in
// prefs_before_tables for one release.
void catalogueTables(QSqlQuery& q)
{
    run(q, QStringLiteral("CREATE TABLE prefs_before_tables AS SELECT key, type, value FROM pref_values"));
    run(q, QStringLiteral("CREATE TABLE table_keys(key TEXT PRIMARY KEY)"));
    run(q,
        QStringLiteral("CREATE TABLE categories(position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                       "name_json TEXT NOT NULL)"));
    run(q,
        QStringLiteral("CREATE TABLE category_lists(position INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                       "name_json TEXT NOT NULL)"));
    // A list in ascending order of its names (UTF-16 code units, which the
    // big-endian bytes of sort_key compare as) has no positions, so that an
    // item added or removed is one row; a list in another order has every
    // position. n tells apart the copies of a name listed twice.
    run(q,
        QStringLiteral("CREATE TABLE category_items(list TEXT NOT NULL, position INTEGER, sort_key BLOB NOT NULL, "
                       "n INTEGER NOT NULL, item TEXT NOT NULL, item_json TEXT NOT NULL, "
                       "PRIMARY KEY(list, sort_key, n))"));
    // Each map of the catalogue keeps its own order (seq); an item absent
    // from a map has NULL there.
    run(q,
        QStringLiteral("CREATE TABLE items(name TEXT PRIMARY KEY, name_json TEXT NOT NULL, "
                       "price REAL, price_json TEXT, price_seq INTEGER UNIQUE, "
                       "vat_code TEXT, vat_json TEXT, vat_seq INTEGER UNIQUE, "
                       "barcode INTEGER, barcode_json TEXT, barcode_seq INTEGER UNIQUE, "
                       "stock INTEGER, stock_json TEXT, stock_seq INTEGER UNIQUE)"));
    run(q, QStringLiteral("CREATE INDEX items_barcode ON items(barcode)"));
    createPrefsView(q);
}
} // namespace

namespace Schema
{
const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> steps{
        {1, keyValueRowsBehindAView},
        {2, catalogueTables},
    };
    return steps;
}

const QStringList& dataTables()
{
    static const QStringList tables{QStringLiteral("table_keys"), QStringLiteral("categories"),
        QStringLiteral("category_lists"), QStringLiteral("category_items"), QStringLiteral("items"),
        QStringLiteral("prefs_before_tables")};
    return tables;
}

const QStringList& connectionPragmas()
{
    static const QStringList pragmas{QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("PRAGMA secure_delete=OFF")};
    return pragmas;
}

int versionOf(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        throw AppError(failureText(q));
    return q.value(0).toInt();
}

void migrate(QSqlDatabase& db, const std::vector<Migration>& steps)
{
    const int newest = steps.empty() ? 0 : steps.back().version;
    const int found = versionOf(db);
    if (found > newest)
        throw AppError(QStringLiteral("Il file delle preferenze è stato scritto da una versione più recente di "
                                      "Lirenza (schema %1, questa versione conosce fino allo schema %2): "
                                      "aggiornare l'applicazione.")
                           .arg(found)
                           .arg(newest));
    for (const Migration& step : steps) {
        if (step.version <= found)
            continue;
        QSqlQuery q(db);
        // IMMEDIATE: a second process opening the same file waits here
        // rather than migrating it at the same time.
        run(q, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // Another process may have migrated the file meanwhile.
            if (versionOf(db) >= step.version) {
                run(q, QStringLiteral("ROLLBACK"));
                continue;
            }
            step.apply(q);
            run(q, QStringLiteral("PRAGMA user_version = %1").arg(step.version));
            run(q, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        qCInfo(lcStorage, "Preferenze: schema portato alla versione %d", step.version);
    }
}
} // namespace Schema
