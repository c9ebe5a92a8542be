/*
 * Keeps operators in SQLite, turning rows into Operator values and back, and makes the operations
 * log's tables along with its own. The constructor opens a connection under a unique name and runs
 * the schema; the other methods fetch that connection by name, and the destructor removes it.
 * Reads share one column list and one row reader. Changes to role or enabled state first check
 * that an enabled titolare would remain. A statement that fails ends in an AppError carrying the
 * database's text.
 */
#include "operator_store.h"

#include "common/app_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace
{
// Walks the fixed action table rather than the set, whose order is not stable, so equal sets give
// equal text: Return and Void always become "annullamento,reso".
QString keysOf(const QSet<OperatorAction>& actions)
{
    QStringList keys;
    for (const OperatorAction action : Permissions::allActions())
        if (actions.contains(action))
            keys << Permissions::actionKey(action);
    return keys.join(QLatin1Char(','));
}

// Reverse of keysOf. Empty text gives an empty set, and a key that matches no action is skipped,
// so the row still loads.
QSet<OperatorAction> actionsOf(const QString& text)
{
    QSet<OperatorAction> actions;
    for (const QString& key : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const auto action = Permissions::actionFromKey(key))
            actions.insert(*action);
    return actions;
}

[[noreturn]] void fail(const QSqlQuery& q)
{
    throw AppError(QStringLiteral("Archivio degli operatori: ") + q.lastError().text());
}

void exec(QSqlQuery& q)
{
    if (!q.exec())
        fail(q);
}

// Reads by position, so the indexes must follow the column order in kColumns. A role text that is
// not recognised becomes Cassiere, the role with fewer rights.
OperatorStore::Operator read(const QSqlQuery& q)
{
    OperatorStore::Operator op;
    op.id = q.value(0).toLongLong();
    op.name = q.value(1).toString();
    op.role = Permissions::roleFromKey(q.value(2).toString()).value_or(OperatorRole::Cassiere);
    op.pinHash = q.value(3).toString();
    op.enabled = q.value(4).toBool();
    op.granted = actionsOf(q.value(5).toString());
    op.denied = actionsOf(q.value(6).toString());
    return op;
}

const char* const kColumns = "SELECT id, name, role, pin_hash, enabled, granted, denied FROM operators";
} // namespace

// Every statement says IF NOT EXISTS because the constructor runs the list on each open. For the
// same reason, editing a CREATE TABLE here does not alter a table that already exists. NOCASE
// makes names unique regardless of ASCII case, and the two triggers abort any UPDATE or DELETE on
// the log's rows.
QStringList OperatorStore::schema()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS operators(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "name TEXT NOT NULL UNIQUE COLLATE NOCASE, "
                       "role TEXT NOT NULL CHECK(role IN ('titolare','cassiere')), pin_hash TEXT NOT NULL, "
                       "enabled INTEGER NOT NULL DEFAULT 1, granted TEXT NOT NULL DEFAULT '', "
                       "denied TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS operation_log(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "at TEXT NOT NULL, operator TEXT NOT NULL, authorised_by TEXT NOT NULL DEFAULT '', "
                       "action TEXT NOT NULL, details TEXT NOT NULL DEFAULT '', prev_hash TEXT NOT NULL, "
                       "hash TEXT NOT NULL)"),
        // The last row written, kept apart from the rows: a row taken off
        // the end of the log shows as a mismatch here.
        QStringLiteral("CREATE TABLE IF NOT EXISTS operation_log_head(one INTEGER PRIMARY KEY CHECK(one = 1), "
                       "last_id INTEGER NOT NULL, last_hash TEXT NOT NULL)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS operation_log_no_update BEFORE UPDATE ON operation_log "
                       "BEGIN SELECT RAISE(ABORT, 'operation_log is append-only'); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS operation_log_no_delete BEFORE DELETE ON operation_log "
                       "BEGIN SELECT RAISE(ABORT, 'operation_log is append-only'); END"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS operation_log_at ON operation_log(at)"),
    };
}

// The UUID keeps two stores in one process from sharing, and replacing, each other's Qt
// connection.
OperatorStore::OperatorStore(const QString& databasePath)
    : m_path(databasePath)
    , m_connection(QStringLiteral("lirenza-operators-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(databasePath);
    try {
        if (!db.open())
            throw AppError(QStringLiteral("Impossibile aprire l'archivio degli operatori: ") + db.lastError().text());
        QSqlQuery q(db);
        // The preference store writes the same file on its own connection.
        if (!q.exec(QStringLiteral("PRAGMA busy_timeout=10000")) || !q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            fail(q);
        // One transaction for the whole schema, so a failure halfway leaves none of its tables or
        // triggers behind.
        if (!db.transaction())
            throw AppError(QStringLiteral("Archivio degli operatori: ") + db.lastError().text());
        for (const QString& sql : schema())
            if (!q.exec(sql)) {
                db.rollback();
                fail(q);
            }
        if (!db.commit())
            throw AppError(QStringLiteral("Archivio degli operatori: ") + db.lastError().text());
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is removed
        // here. The local handle is cleared first, since Qt expects no live handle when a
        // connection is removed.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

OperatorStore::~OperatorStore()
{
    // False stops Qt from reopening a closed connection just to close it. The temporary handle is
    // gone by the end of this statement, before the removal below.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QList<OperatorStore::Operator> OperatorStore::operators() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QString::fromLatin1(kColumns) + QStringLiteral(" ORDER BY id"));
    exec(q);
    QList<Operator> list;
    while (q.next())
        list << read(q);
    return list;
}

std::optional<OperatorStore::Operator> OperatorStore::find(qint64 id) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QString::fromLatin1(kColumns) + QStringLiteral(" WHERE id = ?"));
    q.addBindValue(id);
    exec(q);
    if (!q.next())
        return std::nullopt;
    return read(q);
}

// Trims as add does, and the column's NOCASE applies to the comparison: " ANNA " finds "Anna".
// Only ASCII letters fold, so "È" and "è" stay different names.
std::optional<OperatorStore::Operator> OperatorStore::findByName(const QString& name) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QString::fromLatin1(kColumns) + QStringLiteral(" WHERE name = ?"));
    q.addBindValue(name.trimmed());
    exec(q);
    if (!q.next())
        return std::nullopt;
    return read(q);
}

// Disabled operators count too.
bool OperatorStore::any() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT EXISTS(SELECT 1 FROM operators)"));
    exec(q);
    return q.next() && q.value(0).toBool();
}

qint64 OperatorStore::add(const QString& name, OperatorRole role, const QString& pinHash)
{
    // The checks below see the trimmed name, so blanks alone count as empty, and 40 UTF-16 units
    // pass while 41 do not.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw AppError(QStringLiteral("Scrivi il nome dell'operatore"));
    if (trimmed.size() > 40)
        throw AppError(QStringLiteral("Il nome può avere al massimo 40 caratteri"));
    // Gives a readable reason before the insert; the UNIQUE constraint would otherwise fail with
    // the database's own text.
    if (findByName(trimmed))
        throw AppError(QStringLiteral("Esiste già un operatore con questo nome"));
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("INSERT INTO operators(name, role, pin_hash, created_at) VALUES(?, ?, ?, "
                             "strftime('%Y-%m-%dT%H:%M:%fZ','now'))"));
    q.addBindValue(trimmed);
    // Asked before the insert runs, while the table is still empty for the first operator, who
    // therefore becomes titolare whatever role was passed.
    q.addBindValue(Permissions::roleKey(any() ? role : OperatorRole::Titolare));
    q.addBindValue(pinHash);
    exec(q);
    return q.lastInsertId().toLongLong();
}

// Goes through the operators as they would be after the change, where nullopt means that value
// stays as stored. With titolare 1 and cassiere 2, disabling 1 leaves no match and throws; with a
// second enabled titolare it returns. Call it before the UPDATE.
void OperatorStore::requireTitolareLeft(
    qint64 id, std::optional<OperatorRole> newRole, std::optional<bool> newEnabled) const
{
    for (const Operator& op : operators()) {
        const OperatorRole role = op.id == id && newRole ? *newRole : op.role;
        const bool enabled = op.id == id && newEnabled ? *newEnabled : op.enabled;
        if (role == OperatorRole::Titolare && enabled)
            return;
    }
    throw AppError(QStringLiteral("Serve almeno un titolare attivo"));
}

void OperatorStore::setEnabled(qint64 id, bool enabled)
{
    requireTitolareLeft(id, std::nullopt, enabled);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("UPDATE operators SET enabled = ? WHERE id = ?"));
    q.addBindValue(enabled ? 1 : 0);
    q.addBindValue(id);
    exec(q);
}

void OperatorStore::setRole(qint64 id, OperatorRole role)
{
    requireTitolareLeft(id, role, std::nullopt);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("UPDATE operators SET role = ? WHERE id = ?"));
    q.addBindValue(Permissions::roleKey(role));
    q.addBindValue(id);
    exec(q);
}

// Stores the hash as given; hashing the PIN is the caller's work. Role and enabled state do not
// change, so no titolare check is needed.
void OperatorStore::setPinHash(qint64 id, const QString& pinHash)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("UPDATE operators SET pin_hash = ? WHERE id = ?"));
    q.addBindValue(pinHash);
    q.addBindValue(id);
    exec(q);
}

void OperatorStore::setExceptions(qint64 id, const QSet<OperatorAction>& granted, const QSet<OperatorAction>& denied)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // Joining an empty key list gives a null QString, which Qt binds as SQL NULL; COALESCE turns
    // it into the empty text that the NOT NULL columns accept.
    q.prepare(QStringLiteral("UPDATE operators SET granted = COALESCE(?, ''), denied = COALESCE(?, '') WHERE id = ?"));
    q.addBindValue(keysOf(granted));
    // An action in both sets is kept as granted only. Granted {Void} with denied {Void, Return}
    // stores "annullamento" and "reso". Without the subtraction decide would meet the denial
    // first.
    q.addBindValue(keysOf(denied - granted));
    q.addBindValue(id);
    exec(q);
}
