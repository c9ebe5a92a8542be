#include "app_state.h"
#include "shell/app_log.h"

#include "sales/sale_context.h"
#include "takings/daily_total_notifier.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

AppState::AppState(DailyTotalNotifier* dailyTotal, QObject* parent)
    : QObject(parent)
    , m_dailyTotal(dailyTotal)
{
    if (dailyTotal)
        connect(dailyTotal, &DailyTotalNotifier::valueChanged, this, &AppState::dailyTotalNotifierChanged);
}

AppState* AppState::create(QQmlEngine* engine, QJSEngine*)
{
    SaleContext* context = SaleContext::of(engine);
    if (!context)
        qCWarning(lcApp, "AppState: nessun contesto di vendita per questo motore QML");
    return new AppState(context ? &context->dailyTotal() : nullptr); // owned by the engine
}

AppState* AppState::of(QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    return engine->singletonInstance<AppState*>(qmlTypeId("Lirenza", 1, 0, "AppState"));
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
    return m_dailyTotal ? m_dailyTotal->value() : 0.0;
}

void AppState::setDailyTotal(double total)
{
    if (m_dailyTotal)
        m_dailyTotal->setValue(total);
}
