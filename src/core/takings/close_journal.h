#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class PreferenceStore;

// The RT printer's fiscal close of a closed day, kept under "close_in_flight"
// until the printer has acknowledged it, because the printer offers no query
// that tells whether a close was made:
//   {"day": "2025-03-05", "stage": "pending" | "sending" | "uncertain"}
// "pending" is written with the ledger's close (nothing sent yet), "sending"
// just before the printer is reached, "uncertain" when it was reached and no
// acknowledgement came. Once settled, the entry goes and the outcome is added
// to "chiusure_rt" ({"<day>": {"esito", "at"}}) in the same transaction.
class CloseJournal
{
public:
    struct Entry {
        QString day;
        QString stage;
    };

    explicit CloseJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    // Writes the entry; inside the caller's transaction when one is open.
    void write(const Entry& entry);
    std::optional<Entry> current() const;
    // Removes the entry and records how the day's printer close ended.
    void settle(const QString& day, const QString& esito, const QDateTime& at);

    static const QString key;
    static const QString recordKey;

private:
    PreferenceStore& m_prefs;
};
