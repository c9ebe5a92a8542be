#pragma once

#include "storage/preference_store.h"
#include "unsent_receipt.h"

#include <QObject>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// The queue of unsent receipts, kept by the sale context so that a walk over
// it outlives the sale screen that started it. Stored under
// "unsent_receipts": one JSON text per sale, oldest first. Every entry gets a
// serial number for this run (not stored), so an entry is still found after
// others were added or removed. Each entry keeps its stored text, so a save
// of a long queue encodes only what changed since the last one.
class UnsentQueue : public QObject
{
    Q_OBJECT
public:
    explicit UnsentQueue(PreferenceStore& prefs, QObject* parent = nullptr);

    const QList<UnsentReceipt>& receipts() const { return m_receipts; }
    int size() const { return int(m_receipts.size()); }
    int indexOfSerial(quint64 serial) const;
    quint64 serialAt(int index) const { return m_serials.value(index); }

    // Replaces the queue with the stored one. A stored element that does not
    // decode (a text that is not a sale, a number, an object) is logged and
    // kept aside as it is: it is not shown, and every save writes it back
    // unchanged in front of the others, so a bad entry never costs the rest
    // of the queue (nor itself). The row is read as a JSON array whatever
    // type it is stored under; a value that is no array at all is kept
    // under "unsent_receipts_backup_<yyyyMMdd-HHmmss>" and the queue starts
    // empty (when that copy cannot be written, saves refuse instead).
    void loadUnsentReceiptsFromPrefs();
    // Writes the whole queue; failures reach the caller.
    void saveUnsentReceiptsToPrefs();
    // The elements a save writes, as JSON.
    nlohmann::ordered_json storedElements() const;
    // Stored elements that were kept aside because they do not read.
    int unreadableCount() const { return int(m_unreadable.size()); }

    // Changes in memory only; the caller saves (maybe inside a transaction).
    quint64 append(UnsentReceipt receipt);
    void removeSerial(quint64 serial);
    void setPaymentMethod(int index, const QString& label);
    void setPostedAt(quint64 serial, std::optional<QDateTime> when);
    int indexOfId(const QString& id) const;

signals:
    // After any change.
    void changed();
    // Around the change of one entry, for the lists that show the queue.
    void aboutToInsert(int index);
    void inserted();
    void aboutToRemove(int index);
    void removed();
    void entryChanged(int index);
    void aboutToReload();
    void reloaded();

private:
    void setAside(const PreferenceStore::StoredRow& row);
    void clearEntries();
    void addEntry(UnsentReceipt receipt);
    // The stored text of entry index, after a change to it.
    void restore(int index);

    PreferenceStore& m_prefs;
    QList<UnsentReceipt> m_receipts;
    QList<quint64> m_serials;
    std::vector<nlohmann::ordered_json> m_unreadable;
    // Whether every unreadable element is a text: then the row is a string
    // list, m_stored, with the unreadable texts in front of the entries'.
    bool m_unreadableTexts = true;
    EncodedStringList m_stored;
    bool m_loaded = false;
    // A stored value that is not an array of elements and could not be
    // copied to its backup key.
    std::optional<QString> m_unreadableRow;
    quint64 m_nextSerial = 1;
};
