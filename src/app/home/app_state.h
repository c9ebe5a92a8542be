#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class DailyTotalNotifier;
class PreferenceStore;
class QQmlEngine;
class QJSEngine;

// The two values the app bar shows from anywhere in the application: the
// company name and the day's takings. The takings live in the sale context's
// notifier; this singleton mirrors it for QML so the ledger, the daily close
// and the start-up all reach the same value. One per QML engine.
class AppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString companyNameNotifier READ companyName WRITE setCompanyName NOTIFY companyNameNotifierChanged)
    Q_PROPERTY(double dailyTotalNotifier READ dailyTotal WRITE setDailyTotal NOTIFY dailyTotalNotifierChanged)
    // Started with --demo: the app bar carries the DEMO mark.
    Q_PROPERTY(bool demo READ demo CONSTANT)
    // The portal credentials were saved 80 or more days ago: the app bar
    // shows a discreet reminder.
    Q_PROPERTY(bool credentialReminder READ credentialReminder NOTIFY credentialReminderChanged)

public:
    explicit AppState(DailyTotalNotifier* dailyTotal, QObject* parent = nullptr);
    static AppState* create(QQmlEngine* engine, QJSEngine*);
    // The engine's instance.
    static AppState* of(QQmlEngine* engine);

    QString companyName() const { return m_companyName; }
    void setCompanyName(const QString& name);
    double dailyTotal() const;
    bool demo() const;
    bool credentialReminder() const;

    // Where the day of the last credential save is kept, and today's date
    // (the system's unless a test sets another).
    void setPreferences(PreferenceStore* prefs);
    void setClock(std::function<QDate()> today);
    // The credentials were saved: the reminder is looked at again.
    void refreshCredentialReminder() { emit credentialReminderChanged(); }
    void setDailyTotal(double total);

signals:
    void companyNameNotifierChanged();
    void dailyTotalNotifierChanged();
    void credentialReminderChanged();

private:
    QPointer<DailyTotalNotifier> m_dailyTotal;
    QString m_companyName = QStringLiteral("Lirenza");
    PreferenceStore* m_prefs = nullptr;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
    // A till stays open for days: the reminder appears without a restart.
    QTimer m_dayCheck;
};
