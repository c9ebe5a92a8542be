#include "customer_display_settings.h"

#include "common/app_error.h"
#include "sales/sale_context.h"
#include "shell/app_log.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QQmlEngine>

CustomerDisplaySettings::CustomerDisplaySettings(PreferenceStore* prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

CustomerDisplaySettings* CustomerDisplaySettings::create(QQmlEngine* engine, QJSEngine*)
{
    SaleContext* context = SaleContext::of(engine);
    if (!context)
        qCWarning(lcApp, "CustomerDisplaySettings: nessun contesto di vendita per questo motore QML");
    return new CustomerDisplaySettings(context ? &context->prefs() : nullptr); // owned by the engine
}

QString CustomerDisplaySettings::target() const
{
    return m_prefs ? m_prefs->getString(kKey).value_or(QString()) : QString();
}

void CustomerDisplaySettings::setTarget(const QString& target)
{
    if (!m_prefs || target == this->target())
        return;
    // Called from QML: a failed write reaches the log, never the engine.
    try {
        if (target.isEmpty())
            m_prefs->remove(kKey);
        else
            m_prefs->setString(kKey, target);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return;
    }
    emit targetChanged();
}
