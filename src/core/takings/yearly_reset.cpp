#include "yearly_reset.h"

#include "storage/preference_store.h"
#include "takings.h"

void checkForYearlyReset(PreferenceStore& prefs, int currentYear)
{
    const auto stored = prefs.getInt(QStringLiteral("last_summary_year"));
    if (!stored) {
        prefs.setInt(QStringLiteral("last_summary_year"), currentYear);
        return;
    }
    if (*stored == currentYear)
        return;

    const QString year = QString::number(*stored);
    const auto summaries = prefs.getString(QStringLiteral("daily_summaries"));
    const double cumulative = prefs.getDouble(QStringLiteral("corrispettivo_cumulativo")).value_or(0.0);
    if (summaries)
        prefs.setString(QStringLiteral("archive_") + year + QStringLiteral("_daily_summaries"), *summaries);
    prefs.setDouble(QStringLiteral("archive_") + year + QStringLiteral("_cumulativo"), cumulative);
    prefs.remove(QStringLiteral("daily_summaries"));
    prefs.remove(QStringLiteral("daily_payment_details"));
    prefs.remove(QStringLiteral("daily_vat_details"));
    Takings(prefs).setDailyTotal(0.0);
    prefs.setInt(QStringLiteral("last_summary_year"), currentYear);
}
