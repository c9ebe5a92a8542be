#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// One line of a sale printed on the RT printer, as kept in "dailySales".
struct SoldItem {
    QString name;
    qint64 quantity = 0;
    double unitPrice = 0.0;
    QString vatCode; // the VAT key ("22%", "N2"), not the full VAT code

    nlohmann::ordered_json toJson() const;
    // Requires all four keys with their types; throws AppError otherwise.
    static SoldItem fromJson(const nlohmann::ordered_json& json);

    bool operator==(const SoldItem&) const = default;
};
