#include "fatture_trasmesse_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "invoices/fatture_sync.h"
#include "invoices/invoice_service.h"
#include "invoices/invoices_log.h"
#include "sales/sale_context.h"

#include <QVariantList>

namespace
{
QString euro(double amount)
{
    return QString::number(amount, 'f', 2) + QStringLiteral(" €");
}

// The rate of a bucket's code as a fraction; 22 % for a code that is not a
// number from 0 up.
double rateOf(const QString& codiceIva)
{
    bool ok = false;
    const double percent = codiceIva.trimmed().toDouble(&ok);
    return ok && percent >= 0 ? percent / 100 : 0.22;
}

QString clienteOf(const Fattura& f)
{
    if (!f.client)
        return f.denominazioneCliente;
    if (f.client->datiAnagrafici)
        return f.client->datiAnagrafici->anagrafica.denominazione;
    return f.client->name;
}

QVariantMap bucketMap(const VatBucket& bucket)
{
    const double rate = rateOf(bucket.codiceIva);
    QVariantList righe;
    for (const auto& [name, prices] : bucket.itemsByName) {
        for (const double price : prices) {
            const double taxable = price / (rate + 1);
            righe.append(QVariantMap{{QStringLiteral("nome"), name}, {QStringLiteral("imponibile"), euro(taxable)},
                {QStringLiteral("imposta"), euro(price - taxable)}, {QStringLiteral("prezzo"), euro(price)}});
        }
    }
    return {{QStringLiteral("titolo"), QStringLiteral("IVA ") + bucket.codiceIva + QStringLiteral("%")},
        {QStringLiteral("righe"), righe}, {QStringLiteral("imponibile"), euro(bucket.imponibile)},
        {QStringLiteral("imposta"), euro(bucket.imposta)}, {QStringLiteral("totale"), euro(bucket.totale)}};
}
} // namespace

FattureTrasmesseViewModel::FattureTrasmesseViewModel(QObject* parent)
    : QObject(parent)
{
}

void FattureTrasmesseViewModel::componentComplete()
{
    m_context = saleContextOf(this);
    refresh();
}

void FattureTrasmesseViewModel::show(const QList<Fattura>& fatture, const QString& error)
{
    m_fatture = fatture;
    // Those sent without an answer follow, while the application looks for
    // them on the portal.
    if (m_context) {
        try {
            for (Fattura f : m_context->invoices().journal().toVerify()) {
                f.stato = QStringLiteral("Da verificare");
                m_fatture.append(f);
            }
        } catch (const std::exception& e) {
            qCWarning(lcInvoices, "Fatture da verificare non leggibili: %s", qPrintable(errorText(e)));
        }
    }
    m_model.setTrasmesse(m_fatture);
    if (error != m_error) {
        m_error = error;
        emit errorChanged();
    }
}

void FattureTrasmesseViewModel::showStored()
{
    try {
        const FattureTrasmesseStore store = readFattureTrasmesse(m_context->prefs());
        show(store.readable(), store.error);
    } catch (const std::exception& e) {
        qCWarning(lcInvoices, "Fatture trasmesse non leggibili: %s", qPrintable(errorText(e)));
        show({}, QStringLiteral("Elenco delle fatture trasmesse non leggibile"));
    }
}

void FattureTrasmesseViewModel::refresh()
{
    if (!m_context) {
        m_loading = false;
        emit loadingChanged();
        return;
    }
    showStored();
    detach(runUpdate(), QStringLiteral("Stato delle fatture trasmesse"));
}

QCoro::Task<> FattureTrasmesseViewModel::runUpdate()
{
    QPointer<FattureTrasmesseViewModel> self(this);
    QPointer<SaleContext> context = m_context;
    ++m_updates;
    emit loadingChanged();
    std::optional<FattureTrasmesseView> view;
    try {
        // One to verify found on the portal joins the transmitted ones.
        auto verifying = context->invoices().reconcilePending();
        co_await std::move(verifying);
        auto update = updateStatuses(context->portal(), context->prefs());
        view = co_await std::move(update);
    } catch (const std::exception& e) {
        // The stored states stay on screen; only the diagnostics hear of it.
        qCWarning(lcInvoices, "Aggiornamento degli stati non riuscito: %s", qPrintable(errorText(e)));
    }
    if (!self)
        co_return;
    if (view)
        self->show(view->fatture, view->error);
    --self->m_updates;
    self->m_loading = false;
    emit self->loadingChanged();
}

QVariantMap FattureTrasmesseViewModel::dettaglio(int row) const
{
    if (row < 0 || row >= m_fatture.size())
        return {};
    const Fattura& f = m_fatture.at(row);
    QVariantList buckets;
    if (f.vatBuckets) {
        for (const VatBucket& b : *f.vatBuckets)
            buckets.append(bucketMap(b));
    }
    return {{QStringLiteral("idFattura"), f.idFattura}, {QStringLiteral("numeroFattura"), f.numeroFattura},
        {QStringLiteral("emittente"), f.denominazioneEmittente}, {QStringLiteral("cliente"), clienteOf(f)},
        {QStringLiteral("data"), f.dataFattura}, {QStringLiteral("stato"), f.stato},
        {QStringLiteral("imponibile"), f.imponibile + QStringLiteral(" €")},
        {QStringLiteral("imposta"), f.imposta + QStringLiteral(" €")}, {QStringLiteral("buckets"), buckets}};
}

void FattureTrasmesseViewModel::elimina(
    const QString& idFattura, const QString& dataFattura, const QString& numeroFattura)
{
    if (!m_context)
        return;
    try {
        deleteFatturaTrasmessa(m_context->prefs(), idFattura, dataFattura);
    } catch (const std::exception& e) {
        emit message(QStringLiteral("Eliminazione non riuscita: ") + errorText(e), true);
        return;
    }
    emit message(QStringLiteral("Fattura ") + numeroFattura + QStringLiteral(" eliminata"), true);
    refresh();
}
