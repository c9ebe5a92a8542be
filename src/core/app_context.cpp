/*
 * Builds the application's services on the three stores, joins their signals to the operations
 * log, and lets QML types find the context from their engine. The sale context is made last and
 * destroyed first, since it is built on the whole of this object. attachTo() leaves a guarded
 * pointer on the engine as a property, and of() reads it back.
 */
#include "app_context.h"

#include "archive/void_service.h"
#include "common/best_effort.h"
#include "invoices/client_store.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"
#include "takings/daily_close_service.h"

#include <QPointer>
#include <QVariant>

namespace
{
const char* const kProperty = "lirenzaAppContext";
}

// Members are initialised in the order the header declares them, whatever the order here. The
// printing service takes the tap and both settings objects, and the operator session takes its
// store and log, so those must stay declared earlier.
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
    , m_operatorStore(prefs.filePath())
    , m_operationLog(m_operatorStore)
    , m_operators(m_operatorStore, m_operationLog, prefs)
{
    // A catalogue that does not read leaves the defaults in memory; the
    // failure is in the error log and the screens show what there is.
    bestEffort([this] { m_catalogue.initializeData(); });
    m_sale = std::make_unique<SaleContext>(*this);
    recordOperations();
}

// Needs m_sale, so the constructor calls it only after making the sale context.
void AppContext::recordOperations()
{
    // The void is written with whoever started it, and whoever allowed it.
    connect(&m_sale->voids(), &VoidService::voidedReceipt, this, [this](const Receipt& receipt) {
        m_operators.record(OperationLog::voidKey(),
            QStringLiteral("Scontrino %1, € %2")
                .arg(receipt.numeroProgressivo, OperationLog::amountText(receipt.ammontareComplessivo)),
            m_operators.takeBound(receipt.idtrx));
    });
    connect(&m_sale->dailyClose(), &DailyCloseService::closed, this, [this](double total) {
        m_operators.record(
            OperationLog::closeKey(), QStringLiteral("Incasso € %1").arg(OperationLog::amountText(total)));
    });
    connect(&m_rtSettings, &RtSettings::changed, this,
        [this] { m_operators.record(OperationLog::settingsKey(), QStringLiteral("Registratore telematico")); });
    connect(&m_printerSettings, &PrinterSettings::changed, this,
        [this] { m_operators.record(OperationLog::settingsKey(), QStringLiteral("Stampante")); });
}

// Defined here because destroying a SaleContext needs its full type, which the header only
// declares.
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
    // A QPointer turns null when the context is destroyed, so an engine that still holds the
    // property gets no dangling address.
    engine->setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(this)));
    m_sale->attachTo(engine);
}

AppContext* AppContext::of(const QObject* engine)
{
    if (!engine)
        return nullptr;
    // A property that was never set converts to a null pointer, so this gives null for an engine
    // without a context.
    return qobject_cast<AppContext*>(engine->property(kProperty).value<QPointer<QObject>>().data());
}
