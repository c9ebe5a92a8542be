#pragma once

#include <QList>
#include <QString>

class PreferenceStore;

// What a preference must hold to be read: a JSON object or array in a text
// row, or a number.
enum class StoredShape { JsonObject, JsonArray, Number };

struct ShapedKey {
    QString key; // an exact key, or "head*tail" for every key between
    StoredShape shape;
    QString label; // how the owner knows it
};

// The keys of the journals, invoices and daily summaries, with their shapes.
const QList<ShapedKey>& journalAndSummaryKeys();

// Each stored key that does not read as its shape (a row that does not
// decode, another type, broken JSON, another JSON kind) is set aside: its
// raw row is copied to "<key>_backup_<yyyyMMdd-HHmmss>" and the key removed,
// in one transaction, and the error log tells both. A key whose copy cannot
// be written stays exactly as it is. Nothing is ever replaced silently.
// Returns the notice for the owner, empty when every key reads.
QString setAsideDamagedKeys(PreferenceStore& prefs, const QList<ShapedKey>& keys);
