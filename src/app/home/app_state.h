#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class DailyTotalNotifier;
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

public:
    explicit AppState(DailyTotalNotifier* dailyTotal, QObject* parent = nullptr);
    static AppState* create(QQmlEngine* engine, QJSEngine*);
    // The engine's instance.
    static AppState* of(QQmlEngine* engine);

    QString companyName() const { return m_companyName; }
    void setCompanyName(const QString& name);
    double dailyTotal() const;
    void setDailyTotal(double total);

signals:
    void companyNameNotifierChanged();
    void dailyTotalNotifierChanged();

private:
    QPointer<DailyTotalNotifier> m_dailyTotal;
    QString m_companyName = QStringLiteral("Lirenza");
};
