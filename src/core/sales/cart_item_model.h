#pragma once

#include "takings/transaction_service.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// One cart line as a value: an item name and the price of each of its units,
// in the order they were added. A free amount typed for an item without a
// price (and without a VAT code of its own) carries the VAT code chosen for
// it; every other line takes its item's code from the catalogue.
struct CartItemModel {
    QString name;
    QList<double> prices;
    QString vatCode = {}; // empty: the catalogue's code of the item

    // {"name": ..., "prices": [...]}, keys in that order, then "vatCode"
    // when the line carries one.
    nlohmann::ordered_json toJson() const;
    // Throws AppError when "name" is not a string or "prices" is not an array
    // of numbers.
    static CartItemModel fromJson(const nlohmann::ordered_json& json);
    double total() const;

    bool operator==(const CartItemModel&) const = default;
};

// The line name of a free amount at a VAT code: the item and the rate
// ("Personalizzato 22%", "Personalizzato N4"), so that amounts at two codes
// stay two lines, each with its own code, on the receipt as in the takings.
QString freeAmountLineName(const QString& item, const QString& vatCode);

// The sum of every unit price of the lines.
double totalOf(const QList<CartItemModel>& lines);
// The lines as the ledger records them.
Bucket toBucket(const QList<CartItemModel>& lines);
// How many units of each line, as the stock takes them off.
QList<QPair<QString, qint64>> unitsOf(const QList<CartItemModel>& lines);
