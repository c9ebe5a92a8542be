#include "app_state.h"

#include "takings/daily_total_notifier.h"

#include <QQmlEngine>

AppState::AppState()
{
    connect(
        &DailyTotalNotifier::instance(), &DailyTotalNotifier::valueChanged, this, &AppState::dailyTotalNotifierChanged);
}

AppState* AppState::instance()
{
    static AppState* state = new AppState; // lives as long as the process
    return state;
}

AppState* AppState::create(QQmlEngine*, QJSEngine*)
{
    AppState* state = instance();
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

void AppState::setCompanyName(const QString& name)
{
    if (name == m_companyName)
        return;
    m_companyName = name;
    emit companyNameNotifierChanged();
}

double AppState::dailyTotal() const
{
    return DailyTotalNotifier::instance().value();
}

void AppState::setDailyTotal(double total)
{
    DailyTotalNotifier::instance().setValue(total);
}
