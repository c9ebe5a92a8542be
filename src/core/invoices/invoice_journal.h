#pragma once

#include "fattura.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;

// The invoice being issued, kept under "fattura_in_flight" so that a crash
// between the portal's acceptance and the record cannot lose the record:
//   {"stage": "posting", "numero", "document", "fattura"}
// is committed before the PUT; the key goes in the same transaction that
// records the invoice after a 2xx answer. Should that record fail (a full
// disk), "stage" becomes "accepted" if it still can, so that the next start
// records the invoice without asking the owner to check the portal.
//
// An invoice whose PUT got no answer may be on the portal: it is never sent
// again by itself. Its entry moves to "fatture_da_verificare" (a list the
// owner checks on the portal), whose numbers are never used again.
class InvoiceJournal
{
public:
    struct Entry {
        QString stage; // "posting" or "accepted"
        nlohmann::ordered_json document; // what was put
        Fattura fattura; // the record to store once accepted
    };

    explicit InvoiceJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    void begin(const nlohmann::ordered_json& document, const Fattura& fattura);
    void markAccepted();
    void clear();
    std::optional<Entry> current() const;

    // The accepted invoice recorded in "fatture_trasmesse" and the journal
    // cleared, in one transaction, with whatever alsoWrite writes.
    void record(const Fattura& fattura, const std::function<void()>& alsoWrite = {});
    // The entry set aside among the invoices to verify, journal cleared, in
    // one transaction.
    void setAsideForVerification(const Entry& entry);
    // The invoices set aside, as records (their numbers stay taken).
    QList<Fattura> toVerify() const;
    // The invoices set aside that the portal lists (its last-number list,
    // "FA" elements of "<number>/<year>"): each is recorded in
    // "fatture_trasmesse" and leaves the list, all in one transaction.
    // Returns their numbers. One the portal does not list stays: the list
    // may lag behind, so its silence proves nothing.
    QStringList recordListed(const nlohmann::ordered_json& portalList);

    // At start-up: an accepted invoice is recorded once; one still being
    // posted is set aside for verification. Returns a text for the owner,
    // empty when there was nothing to report.
    QString recoverAtStart();

private:
    PreferenceStore& m_prefs;
};
