#pragma once

#include "cart_item_model.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;
class TransactionService;

// The sale being certified, kept under "sale_in_flight" so that a crash
// between the portal's acceptance and the ledger cannot drop a certified
// sale from the takings:
//   {"stage": "posting", "label", "total", "elementiContabili", "sentAt",
//    "cartItems", "paymentMethod", "vatCodes", "queueId"}
// is committed before the document is posted; "stage" becomes "accepted" with
// the "idtrx" in the same transaction that empties the cart and writes the
// stock; the key goes in the same transaction that writes the ledger.
// A "posting" entry whose answer never came stays until the portal has been
// asked whether it holds the sale: "sentAt", the lines and the total are how
// the sale is recognised there; the cart lines, the payment and the VAT codes
// are what is queued if the portal cannot be asked.
class SaleJournal
{
public:
    struct Entry {
        QString stage; // "posting" or "accepted"
        QString idtrx;
        QString label; // the ledger label of the document sent
        nlohmann::ordered_json elementiContabili; // the accounting lines sent
        double total = 0.0;
        QDateTime sentAt; // local time the post started
        QList<CartItemModel> cartItems;
        QString paymentMethod; // the queue's label: "Contanti", "Elettronico", "Ticket"
        QHash<QString, QString> vatCodes;
        QString queueId; // the queued sale being sent, empty for the cart
    };

    explicit SaleJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    void begin(const QString& label, const nlohmann::ordered_json& elementiContabili, double total);
    // A "posting" entry with everything that recognises the sale.
    void begin(const Entry& entry);
    void markAccepted(const QString& idtrx);
    void clear();
    std::optional<Entry> current() const;

    // At start-up: an accepted sale not yet in the ledger is recorded now (and
    // the entry removed in the same transaction); a sale that was still being
    // posted stays, to be looked for on the portal (CheckoutService), and is
    // reported in the error log.
    void recoverAtStart(TransactionService& ledger);

private:
    void write(const nlohmann::ordered_json& json);
    nlohmann::ordered_json stored() const;

    PreferenceStore& m_prefs;
};
