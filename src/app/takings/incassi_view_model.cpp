#include "incassi_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "rt/rt_settings.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/sold_item.h"
#include "takings/takings.h"

#include <QTimer>
#include <nlohmann/json.hpp>

IncassiViewModel::IncassiViewModel(QObject* parent)
    : QObject(parent)
{
    // After construction, so the page has connected to message().
    QTimer::singleShot(0, this, &IncassiViewModel::load);
}

void IncassiViewModel::load()
{
    m_loading = true;
    emit changed();
    fetchTakings();
    loadSoldItems();
    m_loading = false;
    emit changed();
}

void IncassiViewModel::fetchTakings()
{
    AppContext* app = appContextOf(this);
    if (!app)
        return;
    PreferenceStore& prefs = app->prefs();
    try {
        const RtSettings& rt = app->rtSettings();
        const QString address = rt.ipAddress();
        if (address.isEmpty()) {
            emit message(QStringLiteral("Indirizzo IP della stampante non configurato."), false);
            return;
        }
        RtSettings::parseIp(address);
        if (rt.kind() != QLatin1String("edit"))
            m_total = Takings(prefs).dailyTotal();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}

void IncassiViewModel::loadSoldItems()
{
    AppContext* app = appContextOf(this);
    if (!app)
        return;
    PreferenceStore& prefs = app->prefs();
    try {
        const QStringList sales = prefs.getStringList(QStringLiteral("dailySales")).value_or(QStringList());
        m_total = Takings(prefs).dailyTotal();
        struct Row {
            SoldItem latest;
            qint64 quantity = 0;
            double amount = 0.0;
        };
        QList<Row> rows;
        for (const QString& text : sales) {
            const SoldItem item = SoldItem::fromJson(nlohmann::ordered_json::parse(text.toStdString()));
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.latest.name == item.name; });
            if (it == rows.end())
                it = rows.insert(rows.end(), Row{});
            it->latest = item;
            it->quantity += item.quantity;
            // Each sale at its own price: the row's amount is what was paid.
            it->amount += double(item.quantity) * item.unitPrice;
        }
        QVariantList items;
        for (const Row& row : rows)
            items << QVariantMap{{QStringLiteral("name"), row.latest.name}, {QStringLiteral("quantity"), row.quantity},
                {QStringLiteral("unitPrice"), row.latest.unitPrice}, {QStringLiteral("vatCode"), row.latest.vatCode},
                {QStringLiteral("amount"), row.amount}};
        m_items = items;
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}
