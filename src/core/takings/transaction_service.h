#pragma once

#include "sold_item.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

// Amounts by label or VAT key, in the order the ledger holds them.
using AmountList = std::vector<std::pair<QString, double>>;

struct DailyDetails {
    AmountList payments;
    AmountList vatCodes;
};

// A cart as the sale counter holds it: item name to its unit prices, one
// price per unit in the order added, items in cart order.
using Bucket = std::vector<std::pair<QString, QList<double>>>;

// The running takings of the business day, kept in the preference store.
class TransactionService
{
public:
    // Records the amount (euros, may be negative) under the payment label and
    // the VAT key, and updates the day's total.
    static QCoro::Task<> addTransaction(double amount, QString paymentLabel, QString vatKey);
    static QCoro::Task<DailyDetails> getDailyDetails();

    // "daily_payment_details" / "daily_vat_details" as ordered pairs.
    static AmountList readDetails(const QString& key);

    // The VAT key of an item sold through the RT printer: the first match of
    // (N\d+|\d+%?) in its VAT code, the whole code when nothing matches, and
    // "22%" when the item has no VAT code.
    static QString rtVatKey(const std::optional<QString>& vatCode);
};

// Records a document accepted by the portal from its accounting lines
// ("elementiContabili"), one addTransaction per VAT key in first-seen order.
QCoro::Task<> processElementiContabiliAndAddTransactions(
    nlohmann::ordered_json elementiContabili, QString paymentLabel);
// The same amounts negated, for a voided document.
QCoro::Task<> processElementiContabiliAndAddTransactionsUndo(
    nlohmann::ordered_json elementiContabili, QString paymentLabel);
// Records a sale printed on the RT printer and appends its sold items to
// "dailySales". vatCodes maps item names to their full VAT code.
QCoro::Task<> processBucketAndAddTransactions(Bucket bucket, QString paymentLabel, QHash<QString, QString> vatCodes);

// Payment code ("PC", "PE", ...) to the label takings are kept under.
QString descrizioneTipoPagamento(const QString& code);
// The payment code of a document's payment lines ("vendita": objects with
// "tipo" and "importo"), or "Sconosciuto".
QString determinaDescrizionePagamento(const nlohmann::ordered_json& vendita);
