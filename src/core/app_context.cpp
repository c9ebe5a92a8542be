#include "app_context.h"

#include "common/best_effort.h"
#include "invoices/client_store.h"
#include "sales/sale_context.h"

#include <QPointer>
#include <QVariant>

namespace
{
const char* const kProperty = "lirenzaAppContext";
}

AppContext::AppContext(PreferenceStore& prefs, SecureStore& secure, RecordStore& records, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_secure(secure)
    , m_records(records)
    , m_catalogue(prefs)
    , m_rtSettings(prefs)
    , m_printerSettings(prefs)
    , m_printing(prefs, secure, m_printerSettings, m_rtSettings, m_printTap)
    , m_shopLink(prefs, secure)
{
    // A catalogue that does not read leaves the defaults in memory; the
    // failure is in the error log and the screens show what there is.
    bestEffort([this] { m_catalogue.initializeData(); });
    m_sale = std::make_unique<SaleContext>(*this);
}

AppContext::~AppContext()
{
    m_sale.reset();
}

ClientStore AppContext::clients() const
{
    return ClientStore::in(m_records);
}

void AppContext::attachTo(QObject* engine)
{
    engine->setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(this)));
    m_sale->attachTo(engine);
}

AppContext* AppContext::of(const QObject* engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<AppContext*>(engine->property(kProperty).value<QPointer<QObject>>().data());
}
