#include "takings.h"

#include "storage/preference_store.h"

namespace
{
const QString kTotal = QStringLiteral("daily_total");
const QString kLastDate = QStringLiteral("last_total_date");
} // namespace

double Takings::dailyTotal() const
{
    return m_prefs.getDouble(kTotal).value_or(0.0);
}

void Takings::setDailyTotal(double total)
{
    m_prefs.setDouble(kTotal, total);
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
