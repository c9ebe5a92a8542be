#include "sale_context.h"

#include "app_context.h"
#include "common/app_error.h"
#include "common/best_effort.h"
#include "common/detach.h"
#include "sale_journal.h"
#include "storage/damaged_keys.h"
#include "storage/error_log.h"
#include "storage/installation_settings.h"
#include "storage/preference_store.h"
#include "takings/takings.h"

#include <QPointer>
#include <QTimer>

namespace
{
const char* const kProperty = "lirenzaSaleContext";
}

SaleContext::SaleContext(AppContext& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_prefs(app.prefs())
    , m_rtSettings(app.rtSettings())
    , m_cart(m_prefs)
    , m_unsent(m_prefs)
    , m_ledger(m_prefs, &m_dailyTotal)
    , m_portal(app.secure())
    , m_invoices(m_prefs, app.secure(), app.records(), m_cart, m_portal)
    , m_checkout(
          {m_prefs, app.secure(), m_rtSettings, app.printing(), app.catalogue(), m_cart, m_unsent, m_ledger, m_portal})
    , m_void(m_prefs, m_ledger, m_portal, app.printing())
    , m_dailyClose(m_prefs, m_rtSettings, app.printing(), m_dailyTotal)
{
    m_ledger.setRepairListener([this](const QString& text) { addNotice(text); });
    // A confirmed void updates the archive's lists even when its page is gone.
    connect(&m_void, &VoidService::voided, &m_archive, &ReceiptArchive::voidConfirmed);
    // A void whose answer never came is asked about again at each search.
    connect(&m_archive, &ReceiptArchive::searchStarted, this, [this] { reconcilePendingVoids(); });
    m_checkout.setInvoiceService(&m_invoices);
    m_checkout.setCashDrawer(&m_cashDrawer);
    bestEffort([this] { m_dailyTotal.setValue(Takings(m_prefs).dailyTotal()); });
}

void SaleContext::addNotice(const QString& text)
{
    // Several notices can arrive before the user sees the first, so they are joined on separate
    // lines rather than overwritten.
    m_notice = m_notice.isEmpty() ? text : m_notice + QLatin1Char('\n') + text;
    emit noticeChanged();
}

void SaleContext::clearNotice()
{
    // Clearing an empty notice emits no signal, so bindings are not woken for nothing.
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    emit noticeChanged();
}

SaleContext::~SaleContext() = default;

void SaleContext::recoverAtStart()
{
    // Journals and summaries that do not read are set aside first, so no
    // step below starts them afresh over what they held. Each step is on its
    // own: one that fails is in the error log, and the others still run.
    bestEffort([this] {
        if (const QString text = setAsideDamagedKeys(m_prefs, journalAndSummaryKeys()); !text.isEmpty())
            addNotice(text);
    });
    bestEffort([this] {
        PreferenceStore::Transaction transaction(m_prefs);
        m_ledger.repairDamagedKeys();
        transaction.commit();
    });
    bestEffort([this] { SaleJournal(m_prefs).recoverAtStart(m_ledger); });
    bestEffort([this] { m_checkout.recoverRtSaleAtStart(); });
    bestEffort([this] {
        if (const QString text = m_invoices.recoverAtStart(); !text.isEmpty())
            addNotice(text);
    });
    bestEffort([this] { m_void.recoverAtStart(); });
    bestEffort([this] { m_dailyClose.recoverAtStart(); });
    bestEffort([this] { m_unsent.loadUnsentReceiptsFromPrefs(); });
    reconcilePendingVoids();
    reconcilePendingInvoices();
    // A post whose answer never came is looked for on the portal once the
    // start has finished (sooner, if the sale screens attach first).
    if (m_checkout.hasPendingPost())
        QTimer::singleShot(0, &m_checkout,
            [this] { detach(m_checkout.resolvePendingPost(), QStringLiteral("Verifica della vendita in sospeso")); });
    m_checkout.startAutoResend(std::chrono::seconds(InstallationSettings::resendIntervalSeconds()));
}

void SaleContext::reconcilePendingInvoices()
{
    if (!m_invoices.hasPending())
        return;
    // The zero timer puts the request off to the next turn of the event loop, so the caller
    // returns first. The service is the timer's context object: if it is destroyed before then,
    // the call is dropped.
    QTimer::singleShot(0, &m_invoices,
        [this] { detach(m_invoices.reconcilePending(), QStringLiteral("Verifica delle fatture in sospeso")); });
}

void SaleContext::reconcilePendingVoids()
{
    // Reached at start-up and again at each archive search, so with nothing pending it must cost
    // nothing.
    if (!m_void.hasPending())
        return;
    QTimer::singleShot(0, &m_void,
        [this] { detach(m_void.reconcilePending(), QStringLiteral("Verifica dell'annullamento in sospeso")); });
}

void SaleContext::attachTo(QObject* engine)
{
    // A QPointer is stored rather than a raw pointer, so it turns null by itself if the context is
    // destroyed before the engine.
    engine->setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(this)));
}

SaleContext* SaleContext::of(const QObject* engine)
{
    if (!engine)
        return nullptr;
    // An engine never attached has no such property; the conversion then yields a null QPointer
    // and the result is null, as it is for a destroyed context.
    return qobject_cast<SaleContext*>(engine->property(kProperty).value<QPointer<QObject>>().data());
}
