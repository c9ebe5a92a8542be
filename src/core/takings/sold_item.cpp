#include "sold_item.h"

#include "common/app_error.h"

namespace
{
const nlohmann::ordered_json& field(
    const nlohmann::ordered_json& json, const char* key, bool (*typeOk)(const nlohmann::ordered_json&))
{
    if (!json.is_object() || !json.contains(key) || !typeOk(json.at(key)))
        throw AppError(QStringLiteral("SoldItem: missing or invalid \"%1\"").arg(QLatin1String(key)));
    return json.at(key);
}
} // namespace

nlohmann::ordered_json SoldItem::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name.toStdString();
    json["quantity"] = quantity;
    json["unitPrice"] = unitPrice; // a double, so it dumps with a decimal point
    json["vatCode"] = vatCode.toStdString();
    return json;
}

SoldItem SoldItem::fromJson(const nlohmann::ordered_json& json)
{
    SoldItem item;
    item.name
        = QString::fromStdString(field(json, "name", [](const auto& v) { return v.is_string(); }).get<std::string>());
    item.quantity = field(json, "quantity", [](const auto& v) { return v.is_number_integer(); }).get<qint64>();
    item.unitPrice = field(json, "unitPrice", [](const auto& v) { return v.is_number(); }).get<double>();
    item.vatCode = QString::fromStdString(
        field(json, "vatCode", [](const auto& v) { return v.is_string(); }).get<std::string>());
    return item;
}
