#pragma once

#include "sold_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

class DailyTotalNotifier;
class PreferenceStore;

// Amounts by label or VAT key, in the order the ledger holds them.
using AmountList = std::vector<std::pair<QString, double>>;

struct DailyDetails {
    AmountList payments;
    AmountList vatCodes;
};

// A cart as the sale counter holds it: item name to its unit prices, one
// price per unit in the order added, items in cart order.
using Bucket = std::vector<std::pair<QString, QList<double>>>;

// One run of equal unit prices within a cart line: how many units, at what
// price. A cart line with units at different prices (the custom-price item)
// becomes several runs, so every amount is counted at the price paid.
struct PriceRun {
    qint64 count = 0;
    double price = 0.0;
    bool operator==(const PriceRun&) const = default;
};
// The runs of a line's unit prices in cart order; an empty list gives one
// run of no units at 0.
QList<PriceRun> priceRuns(const QList<double>& prices);

// The running takings of the business day, kept in the preference store.
// Every recording is synchronous, so callers make it inside a transaction
// together with the step it belongs to.
class TransactionService
{
public:
    // The notifier, when given, hears every new day's total.
    explicit TransactionService(PreferenceStore& prefs, DailyTotalNotifier* notifier = nullptr)
        : m_prefs(prefs)
        , m_notifier(notifier)
    {
    }

    // Heard with the message of every repair of damaged takings keys.
    void setRepairListener(std::function<void(const QString&)> listener) { m_repairListener = std::move(listener); }

    // A takings key that does not read ("daily_total" not a number, the
    // details not a JSON object of amounts, "dailySales" not a list) starts
    // afresh; its raw row is first kept under "<key>_backup_<yyyyMMdd-HHmmss>".
    // A fresh "daily_total" is the sum of the payment details when those
    // read. Returns the message for the shop keeper, empty when all read;
    // the listener hears it too. Writes join the caller's transaction, if any.
    QString repairDamagedKeys();

    // Records the amount (euros, may be negative) under the payment label and
    // the VAT key, and updates the day's total. Damaged keys are repaired
    // first, so a certified sale is always recorded.
    void addTransaction(double amount, const QString& paymentLabel, const QString& vatKey);

    // Records a document accepted by the portal from its accounting lines
    // ("elementiContabili"), one addTransaction per VAT key in first-seen order.
    void processElementiContabiliAndAddTransactions(
        const nlohmann::ordered_json& elementiContabili, const QString& paymentLabel);
    // The cash rounding of a sale (paid − document total): kept beside the
    // takings, never in them, so the drawer count reconciles at the close.
    void addCashRounding(double amount);
    // The same amounts negated, for a voided document.
    void processElementiContabiliAndAddTransactionsUndo(
        const nlohmann::ordered_json& elementiContabili, const QString& paymentLabel);
    // The reversal of a voided document as the portal returns it: its
    // accounting lines negated under the label of its payments, in today's
    // takings whatever day it was sent on; for a cash document the cash
    // handed back includes its rounding, which is negated too. An empty document fails
    // ("Scontrino non trovato") and records nothing.
    void undoReceipt(const nlohmann::ordered_json& document);
    // Records a sale printed on the RT printer and appends its sold items to
    // "dailySales", one sold item per run of equal prices. vatCodes maps item
    // names to their full VAT code.
    void processBucketAndAddTransactions(
        const Bucket& bucket, const QString& paymentLabel, const QHash<QString, QString>& vatCodes);

    static DailyDetails getDailyDetails(const PreferenceStore& prefs);
    // "daily_payment_details" / "daily_vat_details" as ordered pairs.
    static AmountList readDetails(const PreferenceStore& prefs, const QString& key);

    // The VAT key of an item sold through the RT printer: the first match of
    // (N\d+|\d+(?:\.\d+)?%?) in its VAT code (decimal rates keep their
    // decimals), the whole code when nothing matches, and
    // "22%" when the item has no VAT code.
    static QString rtVatKey(const std::optional<QString>& vatCode);

private:
    void recordElementi(const nlohmann::ordered_json& lines, const QString& paymentLabel, double sign);
    void addToDetails(const QString& key, const QString& entry, double amount);

    PreferenceStore& m_prefs;
    DailyTotalNotifier* m_notifier;
    std::function<void(const QString&)> m_repairListener;
};

// The sum of unit prices per VAT key, keys in first-seen order.
void addToAmounts(AmountList& sums, const QString& key, double amount);

// Payment code ("PC", "PE", ...) to the label takings are kept under.
QString descrizioneTipoPagamento(const QString& code);
// The payment code of a document's payment lines ("vendita": objects with
// "tipo" and "importo"), or "Sconosciuto".
QString determinaDescrizionePagamento(const nlohmann::ordered_json& vendita);
// The cash rounding of a document's payments ("vendita"): when the first
// entry with an amount is cash ("PC"), that amount minus
// "ammontareComplessivo"; 0 otherwise, and 0 for a total that does not read.
double cashRoundingOf(const nlohmann::ordered_json& vendita, const nlohmann::ordered_json& ammontareComplessivo);
