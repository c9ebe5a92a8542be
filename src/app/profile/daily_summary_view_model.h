#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json.hpp>

class AppContext;

// The yearly summary: the closed days of one year, month by month. The
// running year is the one "daily_summaries" holds ("last_summary_year"),
// which is not the calendar year while an app started last year still runs.
class DailySummaryViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantList years READ years NOTIFY yearsChanged)
    Q_PROPERTY(int chosenYear READ chosenYear NOTIFY dataChanged)
    // Twelve {name, total, days: [{day, date, closed}]}.
    Q_PROPERTY(QVariantList months READ months NOTIFY dataChanged)

public:
    // Made by QML: the closes of the engine's app context, read once the
    // screen is complete.
    explicit DailySummaryViewModel(QObject* parent = nullptr);
    // The closes of that context, read at once.
    explicit DailySummaryViewModel(AppContext& app, QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    QVariantList years() const;
    int chosenYear() const { return m_year; }
    QVariantList months() const;

    // The year whose closes are in "daily_summaries".
    int runningYear() const;
    Q_INVOKABLE void loadAvailableYears();
    // A summaries text that is not a JSON object leaves the shown year as it was.
    Q_INVOKABLE void loadDataForYear(int year);
    // {title, closed, total, payments: [{label, amount}], vatCodes: [{key,
    // gross, taxable, tax}]}; the lists are absent when the entry has none.
    Q_INVOKABLE QVariantMap dayDetails(const QString& date) const;
    // "Stampa": the day's summary on the receipt printer; a failure goes
    // to the error log and the dialog stays open.
    Q_INVOKABLE void printDay(const QString& date);
    // 05/03/2025
    Q_INVOKABLE static QString formatDate(const QString& date);

signals:
    void yearsChanged();
    void dataChanged();

private:
    AppContext* m_app = nullptr;
    QList<int> m_years;
    int m_year = 0;
    nlohmann::ordered_json m_summaries = nlohmann::ordered_json::object();
};
