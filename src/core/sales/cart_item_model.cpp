/*
 * Converts cart lines to and from JSON and derives from them what other parts need: totals, the
 * ledger's bucket and unit counts. The functions keep no state, and the list conversions give one
 * entry per line, in the same order.
 */
#include "cart_item_model.h"

#include "common/app_error.h"

nlohmann::ordered_json CartItemModel::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name.toStdString();
    auto array = nlohmann::ordered_json::array();
    for (double p : prices)
        array.push_back(p);
    json["prices"] = std::move(array);
    // Left out when empty; fromJson() reads a missing key back as an empty code, so the round trip
    // keeps the line equal.
    if (!vatCode.isEmpty())
        json["vatCode"] = vatCode.toStdString();
    return json;
}

QString freeAmountLineName(const QString& item, const QString& vatCode)
{
    // A nature code is shown by its code alone ("N4 Esenti" -> "N4").
    const QString shortCode = vatCode.startsWith(QLatin1Char('N')) ? vatCode.section(QLatin1Char(' '), 0, 0) : vatCode;
    return item + QLatin1Char(' ') + shortCode;
}

CartItemModel CartItemModel::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        throw AppError(QStringLiteral("Riga del carrello non valida"));
    const auto name = json.find("name");
    // Types are checked before get(), so a wrong one gives an AppError instead of the JSON
    // library's own exception.
    if (name == json.end() || !name->is_string())
        throw AppError(QStringLiteral("Riga del carrello senza nome"));
    const auto prices = json.find("prices");
    if (prices == json.end() || !prices->is_array())
        throw AppError(QStringLiteral("Riga del carrello senza prezzi"));

    CartItemModel line;
    line.name = QString::fromStdString(name->get<std::string>());
    // An empty array is accepted and gives a line without units; whole numbers count as prices
    // too.
    for (const auto& p : *prices) {
        if (!p.is_number())
            throw AppError(QStringLiteral("Prezzo non valido nella riga del carrello"));
        line.prices.append(p.get<double>());
    }
    if (const auto code = json.find("vatCode"); code != json.end()) {
        // The key may be absent, but when present it must hold a string; null is refused.
        if (!code->is_string())
            throw AppError(QStringLiteral("Codice IVA non valido nella riga del carrello"));
        line.vatCode = QString::fromStdString(code->get<std::string>());
    }
    return line;
}

double CartItemModel::total() const
{
    double sum = 0.0;
    // Plain addition of doubles, not rounded to the cent, so compare totals with a tolerance.
    for (double p : prices)
        sum += p;
    return sum;
}

double totalOf(const QList<CartItemModel>& lines)
{
    double total = 0;
    for (const auto& line : lines)
        total += line.total();
    return total;
}

Bucket toBucket(const QList<CartItemModel>& lines)
{
    Bucket bucket;
    // The lines' VAT codes are not carried over; a caller that needs them passes them separately,
    // as rtRoute() does.
    for (const auto& line : lines)
        bucket.emplace_back(line.name, line.prices);
    return bucket;
}

QList<QPair<QString, qint64>> unitsOf(const QList<CartItemModel>& lines)
{
    QList<QPair<QString, qint64>> units;
    for (const auto& line : lines)
        units.append({line.name, qint64(line.prices.size())});
    return units;
}
