#pragma once

#include <QDate>
#include <QString>
#include <optional>

class PreferenceStore;

// The day's takings figures as stored: the running total ("daily_total") and
// the day it was last touched ("last_total_date", written as year-month-day
// without leading zeros). Nothing else reads or writes these keys.
class Takings
{
public:
    explicit Takings(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    double dailyTotal() const;
    void setDailyTotal(double total);

    std::optional<QString> lastTotalDate() const;
    void setLastTotalDate(const QDate& day);
    // "2025-3-5" for 5 March 2025.
    static QString dateText(const QDate& day);

    // The first look at the takings on a new day: the date moves on, the
    // total stays (only the daily close resets it).
    void startDay(const QDate& today);

private:
    PreferenceStore& m_prefs;
};
