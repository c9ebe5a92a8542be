#include "customer_display_settings.h"

#include "common/app_error.h"
#include "sales/sale_context.h"
#include "shell/app_log.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

CustomerDisplaySettings::CustomerDisplaySettings(PreferenceStore* prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
    connect(this, &CustomerDisplaySettings::targetChanged, this, &CustomerDisplaySettings::targetScreenChanged);
    if (auto* app = qobject_cast<QGuiApplication*>(qApp)) {
        connect(app, &QGuiApplication::screenAdded, this, &CustomerDisplaySettings::targetScreenChanged);
        connect(app, &QGuiApplication::screenRemoved, this, &CustomerDisplaySettings::targetScreenChanged);
    }
}

QString CustomerDisplaySettings::screenKey(int index)
{
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return {};
    const QString name = screens.at(index)->name();
    int before = 0;
    for (int i = 0; i < index; ++i)
        before += screens.at(i)->name() == name ? 1 : 0;
    // A screen without a name (some platforms give none) goes by its number:
    // the key is never "", which is "off".
    return before == 0 && !name.isEmpty() ? name : name + QLatin1Char('#') + QString::number(before + 1);
}

int CustomerDisplaySettings::targetScreen() const
{
    const QString wanted = target();
    if (wanted.isEmpty() || wanted == kWindow)
        return -1;
    for (int i = 0; i < QGuiApplication::screens().size(); ++i)
        if (screenKey(i) == wanted)
            return i;
    return -1;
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
