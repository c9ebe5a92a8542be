#include "yearly_reset.h"

#include "common/app_error.h"
#include "daily_close.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings.h"

#include <QDate>

namespace
{
// The business day an unclosed ledger of `year` belongs to.
QDate lastBusinessDay(const PreferenceStore& prefs, int year)
{
    const QString last = prefs.getString(QStringLiteral("last_total_date")).value_or(QString());
    const QStringList parts = last.split(QLatin1Char('-'));
    if (parts.size() == 3) {
        const QDate day(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        if (day.isValid() && day.year() == year)
            return day;
    }
    return QDate(year, 12, 31);
}
} // namespace

bool yearlyResetSteps(PreferenceStore& prefs, int currentYear)
{
    const auto stored = prefs.getInt(QStringLiteral("last_summary_year"));
    if (!stored) {
        prefs.setInt(QStringLiteral("last_summary_year"), currentYear);
        return false;
    }
    if (*stored == currentYear)
        return false;

    const int heldYear = int(*stored);
    if (ledgerHasTakings(prefs)) {
        try {
            closeLedgerDay(prefs, lastBusinessDay(prefs, heldYear));
        } catch (const std::exception& e) {
            // A damaged ledger must not stop the start; it fails before
            // writing anything, and the reset goes on as it always did.
            logErrorToFile(QStringLiteral("Chiusura di fine anno non riuscita: ") + errorText(e), std::nullopt);
        }
    }

    const QString year = QString::number(heldYear);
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
    return true;
}

void checkForYearlyReset(PreferenceStore& prefs, int currentYear)
{
    PreferenceStore::Transaction transaction(prefs);
    yearlyResetSteps(prefs, currentYear);
    transaction.commit();
}
