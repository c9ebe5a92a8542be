#include "daily_summary_view_model.h"

#include "app_context.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "printing/universal_printer_service.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/daily_close.h"

#include <QDate>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace
{
using Json = nlohmann::ordered_json;

double numberOr0(const Json& value)
{
    return value.is_number() ? value.get<double>() : 0.0;
}

QVariantList amounts(const Json& object, bool vat)
{
    QVariantList list;
    for (const auto& [key, value] : object.items()) {
        const QString name = QString::fromStdString(key);
        const double amount = numberOr0(value);
        if (vat) {
            const VatSplit split = splitVat(name, amount);
            list << QVariantMap{{QStringLiteral("key"), name}, {QStringLiteral("gross"), amount},
                {QStringLiteral("taxable"), split.taxable}, {QStringLiteral("tax"), split.tax}};
        } else {
            list << QVariantMap{{QStringLiteral("label"), name}, {QStringLiteral("amount"), amount}};
        }
    }
    return list;
}

const char* const kMonths[] = {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto",
    "Settembre", "Ottobre", "Novembre", "Dicembre"};
} // namespace

DailySummaryViewModel::DailySummaryViewModel(QObject* parent)
    : QObject(parent)
{
}

DailySummaryViewModel::DailySummaryViewModel(AppContext& app, QObject* parent)
    : QObject(parent)
    , m_app(&app)
{
    loadAvailableYears();
    loadDataForYear(runningYear());
}

void DailySummaryViewModel::componentComplete()
{
    m_app = appContextOf(this);
    loadAvailableYears();
    loadDataForYear(runningYear());
}

int DailySummaryViewModel::runningYear() const
{
    try {
        if (!m_app)
            return QDate::currentDate().year();
        if (const auto year = m_app->prefs().getInt(QStringLiteral("last_summary_year")))
            return int(*year);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    return QDate::currentDate().year();
}

QVariantList DailySummaryViewModel::years() const
{
    QVariantList list;
    for (int year : m_years)
        list << year;
    return list;
}

void DailySummaryViewModel::loadAvailableYears()
{
    QList<int> years{runningYear()};
    static const QRegularExpression archive(QStringLiteral("archive_(\\d+)_daily_summaries"));
    const QStringList keys = m_app ? m_app->prefs().keys() : QStringList();
    for (const QString& key : keys)
        if (const auto match = archive.match(key); match.hasMatch())
            years << match.captured(1).toInt();
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    m_years = years;
    emit yearsChanged();
}

void DailySummaryViewModel::loadDataForYear(int year)
{
    try {
        const QString key = year == runningYear() ? QStringLiteral("daily_summaries")
                                                  : QStringLiteral("archive_%1_daily_summaries").arg(year);
        const auto text = m_app ? m_app->prefs().getString(key) : std::nullopt;
        Json summaries = text ? Json::parse(text->toStdString()) : Json::object();
        if (!summaries.is_object())
            throw AppError(key + QStringLiteral(" is not a JSON object"));
        m_summaries = std::move(summaries);
        m_year = year;
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    emit dataChanged();
}

QVariantList DailySummaryViewModel::months() const
{
    QVariantList months;
    for (int month = 1; month <= 12; ++month) {
        QVariantList days;
        double total = 0.0;
        const QDate first(m_year, month, 1);
        for (int day = 1; day <= first.daysInMonth(); ++day) {
            const QString date = summaryKey(QDate(m_year, month, day));
            const std::string key = date.toStdString();
            const bool closed = m_summaries.contains(key);
            if (closed && m_summaries.at(key).is_object())
                total += numberOr0(m_summaries.at(key).value("total", Json()));
            days << QVariantMap{
                {QStringLiteral("day"), day}, {QStringLiteral("date"), date}, {QStringLiteral("closed"), closed}};
        }
        months << QVariantMap{{QStringLiteral("name"), QLatin1String(kMonths[month - 1])},
            {QStringLiteral("total"), total}, {QStringLiteral("days"), days}};
    }
    return months;
}

QString DailySummaryViewModel::formatDate(const QString& date)
{
    return QDate::fromString(date, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
}

QVariantMap DailySummaryViewModel::dayDetails(const QString& date) const
{
    QVariantMap details{{QStringLiteral("title"), formatDate(date)}};
    const std::string key = date.toStdString();
    if (!m_summaries.contains(key) || !m_summaries.at(key).is_object()) {
        details.insert(QStringLiteral("closed"), false);
        return details;
    }
    const Json& entry = m_summaries.at(key);
    details.insert(QStringLiteral("closed"), true);
    details.insert(QStringLiteral("total"), numberOr0(entry.value("total", Json())));
    if (entry.contains("payments") && entry.at("payments").is_object())
        details.insert(QStringLiteral("payments"), amounts(entry.at("payments"), false));
    if (entry.contains("vatCodes") && entry.at("vatCodes").is_object())
        details.insert(QStringLiteral("vatCodes"), amounts(entry.at("vatCodes"), true));
    return details;
}

void DailySummaryViewModel::printDay(const QString& date)
{
    const std::string key = date.toStdString();
    if (!m_summaries.contains(key) || !m_app)
        return;
    detach(m_app->printing().printRiepilogoForDay(QDate::fromString(date, Qt::ISODate), m_summaries.at(key)),
        QStringLiteral("Stampa del riepilogo del giorno"));
}
