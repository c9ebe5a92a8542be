#pragma once

#include "unsent_receipt.h"

#include <QObject>
#include <QStringList>

class PreferenceStore;

// The queue of unsent receipts, kept by the sale context so that a walk over
// it outlives the sale screen that started it. Stored under
// "unsent_receipts": one JSON text per sale, oldest first. Every entry gets a
// serial number for this run (not stored), so an entry is still found after
// others were added or removed.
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
    // decode is logged and kept aside as it is: it is not shown, and every
    // save writes it back in front of the others, so a bad entry never costs
    // the rest of the queue (nor itself).
    void loadUnsentReceiptsFromPrefs();
    // Writes the whole queue; failures reach the caller.
    void saveUnsentReceiptsToPrefs();
    // The texts a save writes.
    QStringList storedTexts() const;

    // Changes in memory only; the caller saves (maybe inside a transaction).
    quint64 append(UnsentReceipt receipt);
    void removeSerial(quint64 serial);
    void setPaymentMethod(int index, const QString& label);
    void setPostedAt(quint64 serial, std::optional<QDateTime> when);
    int indexOfId(const QString& id) const;

signals:
    void changed();

private:
    PreferenceStore& m_prefs;
    QList<UnsentReceipt> m_receipts;
    QList<quint64> m_serials;
    QStringList m_unreadable;
    quint64 m_nextSerial = 1;
};
