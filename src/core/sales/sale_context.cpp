#include "sale_context.h"

#include "common/app_error.h"
#include "sale_journal.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/takings.h"

#include <QPointer>

namespace
{
const char* const kProperty = "lirenzaSaleContext";
}

SaleContext::SaleContext(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_cart(prefs)
    , m_unsent(prefs)
    , m_ledger(prefs, &m_dailyTotal)
    , m_checkout(prefs, m_cart, m_unsent, m_ledger, m_portal)
    , m_dailyClose(prefs, m_dailyTotal)
{
    try {
        m_dailyTotal.setValue(Takings(prefs).dailyTotal());
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}

SaleContext::~SaleContext() = default;

void SaleContext::recoverAtStart()
{
    try {
        SaleJournal(m_prefs).recoverAtStart(m_ledger);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    try {
        m_unsent.loadUnsentReceiptsFromPrefs();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}

void SaleContext::attachTo(QObject* engine)
{
    engine->setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(this)));
}

SaleContext* SaleContext::of(const QObject* engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<SaleContext*>(engine->property(kProperty).value<QPointer<QObject>>().data());
}
