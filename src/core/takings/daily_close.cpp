#include "daily_close.h"

#include "common/app_error.h"
#include "storage/preference_store.h"
#include "takings.h"
#include "transaction_service.h"

#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

const QString kSummaries = QStringLiteral("daily_summaries");
const QString kCumulative = QStringLiteral("corrispettivo_cumulativo");

double numberOr0(const Json& value)
{
    return value.is_number() ? value.get<double>() : 0.0;
}

// The ledger's amounts first, each plus the earlier entry's; then what only
// the earlier entry has. Values are doubles, so whole amounts keep a point.
Json mergedAmounts(const AmountList& ledger, const Json& earlier)
{
    Json merged = Json::object();
    for (const auto& [key, amount] : ledger) {
        const std::string name = key.toStdString();
        const double before = earlier.is_object() && earlier.contains(name) ? numberOr0(earlier.at(name)) : 0.0;
        merged[name] = amount + before;
    }
    if (earlier.is_object()) {
        for (const auto& [name, value] : earlier.items())
            if (!merged.contains(name))
                merged[name] = numberOr0(value);
    }
    return merged;
}
} // namespace

QString summaryKey(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

bool ledgerHasTakings(const PreferenceStore& prefs)
{
    if (prefs.getDouble(QStringLiteral("daily_total")).value_or(0.0) != 0.0)
        return true;
    for (const char* key : {"daily_payment_details", "daily_vat_details"}) {
        const auto text = prefs.getString(QLatin1String(key));
        if (text && text->trimmed() != QLatin1String("{}") && !text->trimmed().isEmpty())
            return true;
    }
    return !prefs.getStringList(QStringLiteral("dailySales")).value_or(QStringList()).isEmpty();
}

double closeLedgerDay(PreferenceStore& prefs, const QDate& day)
{
    // Everything is read and decoded before the first write.
    Takings takings(prefs);
    const double total = takings.dailyTotal();
    const double cumulative = prefs.getDouble(kCumulative).value_or(0.0);
    const DailyDetails details = TransactionService::getDailyDetails(prefs);
    Json summaries = Json::parse(prefs.getString(kSummaries).value_or(QStringLiteral("{}")).toStdString());
    if (!summaries.is_object())
        throw AppError(QStringLiteral("daily_summaries is not a JSON object"));

    const std::string key = summaryKey(day).toStdString();
    const Json earlier = summaries.contains(key) ? summaries.at(key) : Json::object();
    const auto part = [&](const char* name) {
        return earlier.is_object() && earlier.contains(name) ? earlier.at(name) : Json::object();
    };
    Json entry = Json::object();
    entry["payments"] = mergedAmounts(details.payments, part("payments"));
    entry["vatCodes"] = mergedAmounts(details.vatCodes, part("vatCodes"));
    entry["total"] = numberOr0(part("total")) + total;
    // Whatever else an earlier entry holds is kept after the three keys.
    if (earlier.is_object())
        for (const auto& [name, value] : earlier.items())
            if (!entry.contains(name))
                entry[name] = value;
    summaries[key] = entry; // in place for a second close, else appended

    prefs.setDouble(kCumulative, cumulative + total);
    prefs.setString(kSummaries, QString::fromStdString(summaries.dump()));
    takings.closeCashRounding(summaryKey(day));
    takings.setDailyTotal(0.0);
    takings.setLastTotalDate(day);
    prefs.setString(QStringLiteral("daily_payment_details"), QStringLiteral("{}"));
    prefs.setString(QStringLiteral("daily_vat_details"), QStringLiteral("{}"));
    prefs.remove(QStringLiteral("dailySales"));
    return total;
}

VatSplit splitVat(const QString& vatKey, double gross)
{
    bool ok = false;
    double rate = QString(vatKey).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
    if (!ok)
        rate = 0.0;
    const double taxable = gross / (1.0 + rate / 100.0);
    return VatSplit{taxable, gross - taxable};
}
