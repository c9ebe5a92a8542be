#include "demo_history.h"

#include "storage/preference_store.h"
#include "takings/daily_close.h"

#include <QRandomGenerator>
#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

struct Year {
    Json summaries = Json::object();
    qint64 cents = 0;
};

// A day's takings in cents: busier on Saturdays and in the summer months.
qint64 dayCents(const QDate& day)
{
    QRandomGenerator random(quint32(day.toJulianDay()));
    static const int monthPercent[] = {80, 85, 95, 100, 110, 125, 140, 120, 105, 95, 90, 115};
    const qint64 base = 25000 + qint64(random.bounded(20000));
    const int weekday = day.dayOfWeek() == Qt::Saturday ? 140 : 100;
    return base * monthPercent[day.month() - 1] / 100 * weekday / 100;
}

double euros(qint64 cents)
{
    return double(cents) / 100.0;
}

Json dayEntry(const QDate& day, qint64 total)
{
    QRandomGenerator random(quint32(day.toJulianDay() * 7 + 1));
    // Splits computed in whole cents, so the parts always add up to the total.
    const qint64 cash = total * (35 + qint64(random.bounded(30))) / 100;
    const qint64 vat22 = total * (55 + qint64(random.bounded(20))) / 100;
    Json entry = Json::object();
    entry["payments"] = Json{{"Contanti", euros(cash)}, {"Elettronico", euros(total - cash)}};
    entry["vatCodes"] = Json{{"22%", euros(vat22)}, {"10%", euros(total - vat22)}};
    entry["total"] = euros(total);
    entry["demo"] = true;
    return entry;
}
} // namespace

bool seedDemoHistory(PreferenceStore& prefs, const QDate& today)
{
    if (prefs.getInt(QStringLiteral("last_summary_year")) || prefs.getString(QStringLiteral("daily_summaries")))
        return false;

    Year previous;
    Year running;
    for (QDate day = today.addYears(-1); day < today; day = day.addDays(1)) {
        if (day.dayOfWeek() == Qt::Sunday)
            continue;
        Year& year = day.year() == today.year() ? running : previous;
        const qint64 cents = dayCents(day);
        year.summaries[summaryKey(day).toStdString()] = dayEntry(day, cents);
        year.cents += cents;
    }

    const QString archived = QString::number(today.year() - 1);
    PreferenceStore::Transaction transaction(prefs);
    prefs.setString(QStringLiteral("archive_") + archived + QStringLiteral("_daily_summaries"),
        QString::fromStdString(previous.summaries.dump()));
    prefs.setDouble(QStringLiteral("archive_") + archived + QStringLiteral("_cumulativo"), euros(previous.cents));
    prefs.setString(QStringLiteral("daily_summaries"), QString::fromStdString(running.summaries.dump()));
    prefs.setDouble(QStringLiteral("corrispettivo_cumulativo"), euros(running.cents));
    prefs.setInt(QStringLiteral("last_summary_year"), today.year());
    transaction.commit();
    return true;
}
