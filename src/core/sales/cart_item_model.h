#pragma once

#include "takings/transaction_service.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// One cart line as a value: an item name and the price of each of its units,
// in the order they were added.
struct CartItemModel {
    QString name;
    QList<double> prices;

    // {"name": ..., "prices": [...]}, keys in that order.
    nlohmann::ordered_json toJson() const;
    // Throws AppError when "name" is not a string or "prices" is not an array
    // of numbers.
    static CartItemModel fromJson(const nlohmann::ordered_json& json);
    double total() const;

    bool operator==(const CartItemModel&) const = default;
};

// The sum of every unit price of the lines.
double totalOf(const QList<CartItemModel>& lines);
// The lines as the ledger records them.
Bucket toBucket(const QList<CartItemModel>& lines);
// How many units of each line, as the stock takes them off.
QList<QPair<QString, qint64>> unitsOf(const QList<CartItemModel>& lines);
