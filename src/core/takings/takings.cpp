#include "takings.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <nlohmann/json.hpp>

namespace
{
const QString kTotal = QStringLiteral("daily_total");
const QString kLastDate = QStringLiteral("last_total_date");
const QString kCashRounding = QStringLiteral("daily_cash_rounding");
const QString kClosedRoundings = QStringLiteral("daily_cash_roundings");

// The closed days' roundings as stored; none when the text is not a JSON object.
std::optional<nlohmann::ordered_json> closedRoundings(const PreferenceStore& prefs)
{
    const auto text = prefs.getString(kClosedRoundings);
    if (!text)
        return nlohmann::ordered_json::object();
    auto parsed = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    return parsed;
}
} // namespace

double Takings::dailyTotal() const
{
    return m_prefs.getDouble(kTotal).value_or(0.0);
}

void Takings::setDailyTotal(double total)
{
    m_prefs.setDouble(kTotal, total);
}

double Takings::cashRounding() const
{
    try {
        return m_prefs.getDouble(kCashRounding).value_or(0.0);
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Arrotondamenti del giorno illeggibili: ") + errorText(e), std::nullopt);
        return 0.0;
    }
}

void Takings::addCashRounding(double amount)
{
    if (amount == 0.0)
        return;
    m_prefs.setDouble(kCashRounding, cashRounding() + amount);
}

void Takings::closeCashRounding(const QString& summaryKey)
{
    const double rounding = cashRounding();
    auto closed = closedRoundings(m_prefs);
    if (!closed) {
        logErrorToFile(QStringLiteral("daily_cash_roundings illeggibile: arrotondamenti del %1 non archiviati (%2)")
                           .arg(summaryKey)
                           .arg(rounding, 0, 'f', 2),
            std::nullopt);
    } else {
        const std::string key = summaryKey.toStdString();
        const double before
            = closed->contains(key) && closed->at(key).is_number() ? closed->at(key).get<double>() : 0.0;
        (*closed)[key] = before + rounding;
        m_prefs.setString(kClosedRoundings, QString::fromStdString(closed->dump()));
    }
    m_prefs.remove(kCashRounding);
}

double Takings::closedCashRounding(const QString& summaryKey) const
{
    const auto closed = closedRoundings(m_prefs);
    const std::string key = summaryKey.toStdString();
    if (!closed || !closed->contains(key) || !closed->at(key).is_number())
        return 0.0;
    return closed->at(key).get<double>();
}

std::optional<QString> Takings::lastTotalDate() const
{
    return m_prefs.getString(kLastDate);
}

void Takings::setLastTotalDate(const QDate& day)
{
    m_prefs.setString(kLastDate, dateText(day));
}

QString Takings::dateText(const QDate& day)
{
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

void Takings::startDay(const QDate& today)
{
    if (lastTotalDate() == dateText(today))
        return;
    setDailyTotal(dailyTotal());
    setLastTotalDate(today);
}
