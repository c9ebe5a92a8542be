/*
 * Keeps the till's operations as a hash chain in SQL, with a separate head row that holds the last
 * id and hash. append() continues from the head and stores the new row and the new head in one
 * transaction; check() recomputes the chain with hashOf() and compares its end with the head. The
 * time is hashed as text, so timeText() and timeOf() must round-trip exactly. entries() and
 * failuresSinceLogin() read rows without verifying the chain.
 */
#include "operation_log.h"

#include "common/app_error.h"
#include "common/fixed.h"
#include "operator_store.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

namespace
{
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString timeText(const QDateTime& at)
{
    return at.toUTC().toString(kTimeFormat);
}

// The final Z is a plain letter to the parser, so the parsed clock reading comes out as local
// time; setTimeZone then relabels it as UTC without shifting the hours. Text that does not parse
// gives an invalid time, which check() notices because it no longer formats back to the stored
// text.
QDateTime timeOf(const QString& text)
{
    QDateTime at = QDateTime::fromString(text, kTimeFormat);
    at.setTimeZone(QTimeZone::utc());
    return at;
}

[[noreturn]] void fail(const QSqlQuery& q)
{
    throw AppError(QStringLiteral("Registro delle operazioni: ") + q.lastError().text());
}

// The column order is a contract with read(), which takes the values by position; check() spells
// out the same order in its own query.
const char* const kColumns
    = "SELECT id, at, operator, authorised_by, action, details, prev_hash, hash FROM operation_log";

OperationLog::Entry read(const QSqlQuery& q)
{
    OperationLog::Entry e;
    e.id = q.value(0).toLongLong();
    e.at = timeOf(q.value(1).toString());
    e.operatorName = q.value(2).toString();
    e.authorisedBy = q.value(3).toString();
    e.action = q.value(4).toString();
    e.details = q.value(5).toString();
    e.prevHash = q.value(6).toString();
    e.hash = q.value(7).toString();
    return e;
}

struct Label {
    const char* key;
    const char* text;
};
// Stored key first, shown text second. actionKeys() returns the keys in this order. A key is part
// of the hashed row, so renaming one here would leave the old rows without their label.
constexpr Label kLabels[] = {
    {"accesso", "Accesso"},
    {"pinErrato", "PIN errato"},
    {"autorizzazione", "Autorizzazione"},
    {"annullamento", "Annullamento"},
    {"reso", "Reso"},
    {"sconto", "Sconto"},
    {"prezzo", "Prezzo cambiato"},
    {"chiusura", "Chiusura giornaliera"},
    {"impostazioni", "Impostazioni"},
    {"cassetto", "Cassetto aperto"},
    {"operatori", "Operatori"},
};
} // namespace

// A key that is not in the table is returned as it is, so a row with an unlisted action still
// shows something.
QString OperationLog::actionLabel(const QString& key)
{
    for (const Label& label : kLabels)
        if (key == QLatin1String(label.key))
            return QString::fromUtf8(label.text);
    return key;
}

QStringList OperationLog::actionKeys()
{
    QStringList keys;
    for (const Label& label : kLabels)
        keys << QString::fromLatin1(label.key);
    return keys;
}

QString OperationLog::amountText(double amount)
{
    return toFixed(amount, 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

OperationLog::OperationLog(OperatorStore& store)
    : m_store(store)
{
}

// Covers every field except the hash itself. Changing the order, the separator or the time format
// would make check() report all existing rows as modified. A null and an empty string add the same
// nothing to the text, so they hash alike.
QString OperationLog::hashOf(const Entry& e)
{
    // Fields apart by a control character no field can hold unnoticed: a
    // text moved from one field to the next changes the hash.
    const QChar sep(0x1f);
    const QString text = QString::number(e.id) + sep + timeText(e.at) + sep + e.operatorName + sep + e.authorisedBy
        + sep + e.action + sep + e.details + sep + e.prevHash;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

OperationLog::Entry OperationLog::append(const QDateTime& at, const QString& operatorName, const QString& authorisedBy,
    const QString& action, const QString& details)
{
    QSqlDatabase db = QSqlDatabase::database(m_store.connectionName());
    // BEGIN IMMEDIATE: the last row is read and the next one written with
    // nobody writing in between.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        fail(q);
    try {
        Entry e;
        // The chain goes on from the last row written, as the head keeps
        // it: a row taken away outside the application stays missing.
        e.prevHash = genesisHash();
        // Without a head row the chain starts here: id 1, linked to the genesis hash.
        e.id = 1;
        if (!q.exec(QStringLiteral("SELECT last_id, last_hash FROM operation_log_head WHERE one = 1")))
            fail(q);
        if (q.next()) {
            e.id = q.value(0).toLongLong() + 1;
            e.prevHash = q.value(1).toString();
        }
        q.finish();
        if (!q.exec(QStringLiteral("SELECT max(id) FROM operation_log")))
            fail(q);
        // Steps past rows that lie beyond the head, to avoid an id already in use: with last_id 5
        // but a highest row of 7, the id goes from 6 to 8. On an empty table max(id) is null,
        // reads as 0 and changes nothing.
        if (q.next() && q.value(0).toLongLong() >= e.id)
            e.id = q.value(0).toLongLong() + 1;
        q.finish();
        e.at = timeOf(timeText(at)); // as stored: to the millisecond, UTC
        e.operatorName = operatorName;
        e.authorisedBy = authorisedBy;
        e.action = action;
        e.details = details;
        // Computed last, because it covers all the fields set above, prevHash included.
        e.hash = hashOf(e);
        // A null QString is bound as SQL NULL, which COALESCE stores as an empty text; the hash
        // stays valid, as hashOf() does not tell the two apart.
        q.prepare(QStringLiteral(
            "INSERT INTO operation_log(id, at, operator, authorised_by, action, details, "
            "prev_hash, hash) VALUES(?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, COALESCE(?, ''), ?, ?)"));
        for (const QVariant& value :
            {QVariant(e.id), QVariant(timeText(e.at)), QVariant(e.operatorName), QVariant(e.authorisedBy),
                QVariant(e.action), QVariant(e.details), QVariant(e.prevHash), QVariant(e.hash)})
            q.addBindValue(value);
        if (!q.exec())
            fail(q);
        // The head is a single row with one = 1: the first append inserts it, later ones overwrite
        // it. It must be written in the same transaction as the row, or a crash in between would
        // make check() report a broken log.
        q.prepare(QStringLiteral("INSERT INTO operation_log_head(one, last_id, last_hash) VALUES(1, ?, ?) "
                                 "ON CONFLICT(one) DO UPDATE SET last_id = excluded.last_id, "
                                 "last_hash = excluded.last_hash"));
        q.addBindValue(e.id);
        q.addBindValue(e.hash);
        if (!q.exec())
            fail(q);
        if (!q.exec(QStringLiteral("COMMIT")))
            fail(q);
        return e;
    } catch (...) {
        // A fresh query, whose own result is ignored, so the caller gets the error that stopped
        // the append. A failed BEGIN does not come here, since there is no transaction to undo.
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Each condition adds its placeholders to where and its values to values in the same step; the two
// lists must stay in the same order, because binding is by position.
QList<OperationLog::Entry> OperationLog::entries(const Filter& filter) const
{
    QSqlQuery q(QSqlDatabase::database(m_store.connectionName()));
    QStringList where;
    QVariantList values;
    if (filter.day.isValid()) {
        // The day is the shop's: from its local midnight to the next one.
        where << QStringLiteral("at >= ? AND at < ?");
        // The stored times have a fixed width and are in UTC, so comparing them as text orders
        // them by time. In Italy 1 July runs from 30 June 22:00:00.000Z to 1 July 22:00:00.000Z,
        // the end excluded.
        values << timeText(filter.day.startOfDay()) << timeText(filter.day.addDays(1).startOfDay());
    }
    if (!filter.operatorName.isEmpty()) {
        where << QStringLiteral("(operator = ? OR authorised_by = ?)");
        values << filter.operatorName << filter.operatorName;
    }
    if (!filter.action.isEmpty()) {
        where << QStringLiteral("action = ?");
        values << filter.action;
    }
    QString sql = QString::fromLatin1(kColumns);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    q.prepare(sql + QStringLiteral(" ORDER BY id"));
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (!q.exec())
        fail(q);
    QList<Entry> list;
    while (q.next())
        list << read(q);
    return list;
}

// Stops at the first fault, so firstBadId is the earliest row that does not follow; whatever comes
// after it is not examined.
OperationLog::Check OperationLog::check() const
{
    QSqlQuery q(QSqlDatabase::database(m_store.connectionName()));
    // Read the stored text of the time as it is: a row whose time no longer
    // reads is a changed row too.
    if (!q.exec(QStringLiteral("SELECT id, at, operator, authorised_by, action, details, prev_hash, hash "
                               "FROM operation_log ORDER BY id")))
        fail(q);
    QString previous = genesisHash();
    qint64 expectedId = 1;
    const auto broken = [](qint64 id, const QString& why) { return Check{false, id, why}; };
    while (q.next()) {
        Entry e = read(q);
        // Ids must run 1, 2, 3 without gaps: with rows 1, 2 and 4 the walk expects 3, meets 4 and
        // reports 3 as missing.
        if (e.id != expectedId)
            return broken(expectedId,
                QStringLiteral("Il registro delle operazioni non è integro: manca la riga %1.").arg(expectedId));
        // Three tests: the link to the row before, the time text surviving a parse and format, and
        // the row's own hash. The second is needed because hashOf() sees the parsed time, not the
        // text as stored.
        if (e.prevHash != previous || timeText(e.at) != q.value(1).toString() || hashOf(e) != e.hash)
            return broken(e.id,
                QStringLiteral("Il registro delle operazioni non è integro: la riga %1 è stata modificata fuori da "
                               "Lirenza.")
                    .arg(e.id));
        previous = e.hash;
        ++expectedId;
    }
    q.finish();
    if (!q.exec(QStringLiteral("SELECT last_id, last_hash FROM operation_log_head WHERE one = 1")))
        fail(q);
    // Rows cut from the end leave a chain that is still consistent, and the head is what gives
    // them away: if the walk ends at 5 while the head says 7, the fault is reported at 6.
    const qint64 lastId = expectedId - 1;
    if (q.next()) {
        if (q.value(0).toLongLong() != lastId || q.value(1).toString() != previous)
            return broken(lastId + 1,
                QStringLiteral("Il registro delle operazioni non è integro: mancano le ultime righe (dopo la %1).")
                    .arg(lastId));
    } else if (lastId > 0) {
        // Rows without a head are a fault; an empty table without one is a log not yet begun and
        // counts as intact.
        return broken(lastId, QStringLiteral("Il registro delle operazioni non è integro: manca il suo riepilogo."));
    }
    return {};
}

// Reads newest first and counts until the first login or authorisation, so the first failure met
// is the latest one. The count stops at 64 because of the LIMIT; with no failures the time
// returned is invalid.
QPair<int, QDateTime> OperationLog::failuresSinceLogin() const
{
    QSqlQuery q(QSqlDatabase::database(m_store.connectionName()));
    // A right PIN, at login or for a titolare's permission, ends a run.
    q.prepare(
        QStringLiteral("SELECT action, at FROM operation_log WHERE action IN (?, ?, ?) ORDER BY id DESC LIMIT 64"));
    q.addBindValue(loginKey());
    q.addBindValue(authorisedKey());
    q.addBindValue(failedPinKey());
    if (!q.exec())
        fail(q);
    int failures = 0;
    QDateTime last;
    while (q.next() && q.value(0).toString() == failedPinKey()) {
        if (failures == 0)
            last = timeOf(q.value(1).toString());
        ++failures;
    }
    return {failures, last};
}
