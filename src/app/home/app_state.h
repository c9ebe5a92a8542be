#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The two values the app bar shows from anywhere in the application: the
// company name and the day's takings. The takings live in the ledger's
// notifier; this singleton mirrors it for QML so the ledger, the daily close
// and the start-up all reach the same value.
class AppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString companyNameNotifier READ companyName WRITE setCompanyName NOTIFY companyNameNotifierChanged)
    Q_PROPERTY(double dailyTotalNotifier READ dailyTotal WRITE setDailyTotal NOTIFY dailyTotalNotifierChanged)

public:
    static AppState* instance();
    static AppState* create(QQmlEngine*, QJSEngine*);

    QString companyName() const { return m_companyName; }
    void setCompanyName(const QString& name);
    double dailyTotal() const;
    void setDailyTotal(double total);

signals:
    void companyNameNotifierChanged();
    void dailyTotalNotifierChanged();

private:
    AppState();
    QString m_companyName = QStringLiteral("Lirenza");
};
