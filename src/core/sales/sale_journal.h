#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;
class TransactionService;

// The sale being certified, kept under "sale_in_flight" so that a crash
// between the portal's acceptance and the ledger cannot drop a certified
// sale from the takings:
//   {"stage": "posting", "paymentCode", "label", "elementiContabili", "total"}
// is committed before the document is posted; "stage" becomes "accepted" with
// the "idtrx" in the same transaction that empties the cart and writes the
// stock; the key goes in the same transaction that writes the ledger.
class SaleJournal
{
public:
    struct Entry {
        QString stage; // "posting" or "accepted"
        QString idtrx;
        QString label; // the ledger label of the document sent
        nlohmann::ordered_json elementiContabili; // the accounting lines sent
        double total = 0.0;
    };

    explicit SaleJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    void begin(const QString& label, const nlohmann::ordered_json& elementiContabili, double total);
    void markAccepted(const QString& idtrx);
    void clear();
    std::optional<Entry> current() const;

    // At start-up: an accepted sale not yet in the ledger is recorded now (and
    // the entry removed in the same transaction); a sale that was still being
    // posted cannot be told apart from one the portal never saw, so it is only
    // reported in the error log.
    void recoverAtStart(TransactionService& ledger);

private:
    void write(const nlohmann::ordered_json& json);
    nlohmann::ordered_json stored() const;

    PreferenceStore& m_prefs;
};
