#include "fatture_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "invoices/invoice_archive.h"
#include "storage/error_log.h"
#include "storage/secure_store.h"

namespace
{
InvoiceArchive::Tab tabOf(int tab)
{
    return tab == 0 ? InvoiceArchive::Ricevute : InvoiceArchive::Emesse;
}

// The failure as a person reads it, without the "Exception: " wrapping.
QString plainFailure(QString text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    while (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}
} // namespace

FattureViewModel::FattureViewModel(QObject* parent)
    : QObject(parent)
{
}

void FattureViewModel::componentComplete()
{
    m_context = saleContextOf(this);
    if (!m_context)
        return;
    InvoiceArchive& archive = m_context->invoiceArchive();
    m_ricevute.setRicevute(archive.ricevute());
    m_emesse.setEmesse(archive.emesse());
    connect(&archive, &InvoiceArchive::ricevuteChanged, this,
        [this, &archive] { m_ricevute.setRicevute(archive.ricevute()); });
    connect(&archive, &InvoiceArchive::emesseChanged, this, [this, &archive] { m_emesse.setEmesse(archive.emesse()); });
    connect(&archive, &InvoiceArchive::datesChanged, this, &FattureViewModel::datesChanged);
    connect(&archive, &InvoiceArchive::busyChanged, this, &FattureViewModel::busyChanged);
    emit datesChanged();
    emit busyChanged();
}

QString FattureViewModel::label(int tab, bool isStart) const
{
    const QString none = isStart ? QStringLiteral("Data Inizio") : QStringLiteral("Data Fine");
    if (!m_context)
        return none;
    const InvoiceArchive& archive = m_context->invoiceArchive();
    const QDate date = isStart ? archive.startDate(tabOf(tab)) : archive.endDate(tabOf(tab));
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : none;
}

bool FattureViewModel::ricevuteBusy() const
{
    return m_context && m_context->invoiceArchive().busy(InvoiceArchive::Ricevute);
}

bool FattureViewModel::emesseBusy() const
{
    return m_context && m_context->invoiceArchive().busy(InvoiceArchive::Emesse);
}

void FattureViewModel::setDate(int tab, bool isStart, int year, int month, int day)
{
    if (m_context)
        m_context->invoiceArchive().setDate(tabOf(tab), isStart, QDate(year, month, day));
}

void FattureViewModel::searchRicevute()
{
    detach(runSearch(0), QStringLiteral("Ricerca fatture ricevute"));
}

void FattureViewModel::searchEmesse()
{
    detach(runSearch(1), QStringLiteral("Ricerca fatture emesse"));
}

QCoro::Task<> FattureViewModel::runSearch(int tab)
{
    if (!m_context)
        co_return;
    QPointer<FattureViewModel> self(this);
    InvoiceArchive& archive = m_context->invoiceArchive();
    auto search = tab == 0 ? archive.searchRicevute() : archive.searchEmesse();
    const QString text = co_await std::move(search);
    if (self && !text.isEmpty())
        emit self->message(text, text != QLatin1String("Seleziona entrambe le date"));
}

void FattureViewModel::removeEmessa(const QString& idFattura)
{
    if (m_context)
        m_context->invoiceArchive().removeEmessa(idFattura);
}

void FattureViewModel::openPreview(const QString& idFattura, bool received)
{
    if (!m_context)
        return;
    detach(runPreview(idFattura, received), QStringLiteral("Anteprima fattura"));
}

QCoro::Task<> FattureViewModel::runPreview(QString idFattura, bool received)
{
    QPointer<FattureViewModel> self(this);
    QPointer<SaleContext> context = m_context;
    ++m_previews;
    emit previewBusyChanged();
    QList<AnteprimaFattura> previews;
    QString failure;
    try {
        // An issued invoice is headed by our company; a received one by its supplier.
        QString companyName;
        if (!received && context) {
            auto reading = context->app().secure().readOrEmpty(QStringLiteral("ragioneSociale"));
            companyName = co_await std::move(reading);
        }
        if (!context)
            throw AppError(QStringLiteral("Applicazione in chiusura"));
        auto download = scaricaAnteprime(
            context->portal(), idFattura, received ? VersoFattura::Ricevuta : VersoFattura::Emessa, companyName);
        previews = co_await std::move(download);
    } catch (const std::exception& e) {
        failure = plainFailure(errorText(e));
        logErrorToFile(
            QStringLiteral("Anteprima della fattura %1 non disponibile: %2").arg(idFattura, failure), std::nullopt);
    }
    if (!self)
        co_return;
    --self->m_previews;
    emit self->previewBusyChanged();
    if (!failure.isEmpty()) {
        emit self->message(QStringLiteral("Anteprima non disponibile: ") + failure, true);
        co_return;
    }
    self->m_preview.setAnteprime(previews);
    emit self->previewReady();
}
