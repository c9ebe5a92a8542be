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

    // The day's cash rounding ("daily_cash_rounding", 0 when unset): what
    // cash customers paid beyond (or short of) their documents' totals by
    // the 5-cent rounding. It is not takings: it is what the drawer holds
    // beyond them. A value that does not read is logged and counts as 0.
    double cashRounding() const;
    void addCashRounding(double amount);
    // Moves the day's rounding into the closed day's entry of
    // "daily_cash_roundings" ({"2025-03-05": 0.02, ...}, adding to an
    // earlier close of the same day) and clears it. The closed days stay
    // readable when that text is damaged: it is then left as it is and the
    // rounding goes to the error log.
    void closeCashRounding(const QString& summaryKey);
    // The rounding archived for a closed day, 0 when none.
    double closedCashRounding(const QString& summaryKey) const;

    // The first look at the takings on a new day: the date moves on, the
    // total stays (only the daily close resets it).
    void startDay(const QDate& today);

private:
    PreferenceStore& m_prefs;
};
