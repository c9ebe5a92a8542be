#include "app_state.h"
#include "shell/app_log.h"
#include "shell/demo_mode.h"

#include "sales/sale_context.h"
#include "storage/credential_age.h"
#include "takings/daily_total_notifier.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

AppState::AppState(DailyTotalNotifier* dailyTotal, QObject* parent)
    : QObject(parent)
    , m_dailyTotal(dailyTotal)
{
    if (dailyTotal)
        connect(dailyTotal, &DailyTotalNotifier::valueChanged, this, &AppState::dailyTotalNotifierChanged);
    m_dayCheck.setInterval(std::chrono::hours(1));
    connect(&m_dayCheck, &QTimer::timeout, this, &AppState::credentialReminderChanged);
    m_dayCheck.start();
}

AppState* AppState::create(QQmlEngine* engine, QJSEngine*)
{
    SaleContext* context = SaleContext::of(engine);
    if (!context)
        qCWarning(lcApp, "AppState: nessun contesto di vendita per questo motore QML");
    auto* state = new AppState(context ? &context->dailyTotal() : nullptr); // owned by the engine
    if (context)
        state->setPreferences(&context->prefs());
    return state;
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

bool AppState::demo() const
{
    return DemoMode::isActive();
}

bool AppState::credentialReminder() const
{
    return m_prefs && CredentialAge::reminderDue(*m_prefs, m_today());
}

void AppState::setPreferences(PreferenceStore* prefs)
{
    m_prefs = prefs;
    emit credentialReminderChanged();
}

void AppState::setClock(std::function<QDate()> today)
{
    m_today = std::move(today);
    emit credentialReminderChanged();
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
