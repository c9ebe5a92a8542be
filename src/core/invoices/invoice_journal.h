#pragma once

#include "fattura.h"
#include "sales/cart_item_model.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;

// The invoice being issued, kept under "fattura_in_flight" so that a crash
// between the portal's acceptance and the record cannot lose the record:
//   {"stage": "posting", "numero", "document", "fattura", "lines"}
// is committed before the PUT; the key goes in the same transaction that
// records the invoice after a 2xx answer. Should that record fail (a full
// disk), "stage" becomes "accepted" if it still can, so that the next start
// records the invoice without asking the owner to check the portal.
//
// An invoice whose PUT got no answer may be on the portal: it is never sent
// again by itself. Its entry moves to "fatture_da_verificare", the invoices
// the application looks for on the portal before anything else is sent;
// their numbers are never used again, and the cart lines each was made of
// tell a later "Fattura" on the same units to ask the owner first.
class InvoiceJournal
{
public:
    struct Entry {
        QString stage; // "posting" or "accepted"
        nlohmann::ordered_json document; // what was put
        Fattura fattura; // the record to store once accepted
        QList<CartItemModel> lines; // the cart units it invoices
    };

    explicit InvoiceJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    void begin(const nlohmann::ordered_json& document, const Fattura& fattura, const QList<CartItemModel>& lines = {});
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
    // The same with the cart lines of each.
    QList<Entry> pending() const;
    // The invoices set aside that were found on the portal (by number and
    // year): each is recorded in "fatture_trasmesse" and leaves the list, all
    // in one transaction with whatever alsoWrite writes. Returns those
    // recorded. One not found stays: the portal's silence proves nothing.
    QList<Entry> recordFound(
        const std::function<bool(const Fattura&)>& onPortal, const std::function<void()>& alsoWrite = {});

    // At start-up: an accepted invoice is recorded once; one still being
    // posted is set aside for verification. Returns a text for the owner,
    // empty when there was nothing to report.
    QString recoverAtStart();

private:
    PreferenceStore& m_prefs;
};
