#include "scontrini_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "portal/receipt_service.h"
#include "storage/error_log.h"
#include "storage/secure_store.h"

namespace
{
QString label(const QDate& date, const QString& none)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : none;
}
} // namespace

ScontriniViewModel::ScontriniViewModel(QObject* parent)
    : QObject(parent)
{
}

void ScontriniViewModel::componentComplete()
{
    m_context = saleContextOf(this);
    if (!m_context)
        return;
    ReceiptArchive& archive = m_context->archive();
    m_rangeModel.setReceipts(archive.rangeResults());
    m_numberModel.setReceipts(archive.numberResults());
    connect(&archive, &ReceiptArchive::rangeChanged, this,
        [this, &archive] { m_rangeModel.setReceipts(archive.rangeResults()); });
    connect(&archive, &ReceiptArchive::numberChanged, this,
        [this, &archive] { m_numberModel.setReceipts(archive.numberResults()); });
    connect(&archive, &ReceiptArchive::datesChanged, this, &ScontriniViewModel::datesChanged);
    connect(&archive, &ReceiptArchive::busyChanged, this, &ScontriniViewModel::busyChanged);
    connect(&m_context->voids(), &VoidService::printFailed, this,
        [this](const QString&, const QString& text) { emit message(text, true); });
    emit datesChanged();
    emit busyChanged();
}

QString ScontriniViewModel::startLabel() const
{
    return label(m_context ? m_context->archive().startDate() : QDate(), QStringLiteral("Data Inizio"));
}

QString ScontriniViewModel::endLabel() const
{
    return label(m_context ? m_context->archive().endDate() : QDate(), QStringLiteral("Data Fine"));
}

bool ScontriniViewModel::rangeBusy() const
{
    return m_context && m_context->archive().rangeBusy();
}

bool ScontriniViewModel::numberBusy() const
{
    return m_context && m_context->archive().numberBusy();
}

void ScontriniViewModel::setDate(bool isStart, int year, int month, int day)
{
    if (!m_context)
        return;
    const QDate date(year, month, day);
    if (isStart)
        m_context->archive().setStartDate(date);
    else
        m_context->archive().setEndDate(date);
}

void ScontriniViewModel::searchReceipts()
{
    detach(runRangeSearch(), QStringLiteral("Ricerca scontrini per data"));
}

void ScontriniViewModel::searchByNumber(const QString& number)
{
    detach(runNumberSearch(number), QStringLiteral("Ricerca scontrino per numero"));
}

QCoro::Task<> ScontriniViewModel::runRangeSearch()
{
    if (!m_context)
        co_return;
    QPointer<ScontriniViewModel> self(this);
    auto search = m_context->archive().searchReceipts();
    const QString text = co_await std::move(search);
    if (self && !text.isEmpty())
        emit self->message(text, text.startsWith(QLatin1String("Errore")));
}

QCoro::Task<> ScontriniViewModel::runNumberSearch(QString number)
{
    if (!m_context)
        co_return;
    QPointer<ScontriniViewModel> self(this);
    auto search = m_context->archive().searchByNumber(std::move(number));
    const QString text = co_await std::move(search);
    if (self && !text.isEmpty())
        emit self->message(text, text.startsWith(QLatin1String("Errore")));
}

std::optional<Receipt> ScontriniViewModel::find(const QString& idtrx) const
{
    for (const auto* list : {&m_rangeModel.receipts(), &m_numberModel.receipts()}) {
        for (const Receipt& r : *list) {
            if (r.idtrx == idtrx)
                return r;
        }
    }
    return std::nullopt;
}

QString ScontriniViewModel::voidRefusal(const QString& idtrx, const QString& tipoOperazione, bool voided) const
{
    Receipt receipt;
    receipt.idtrx = idtrx;
    receipt.tipoOperazione = tipoOperazione;
    if (voided)
        receipt.annulli = QStringLiteral("A");
    if (const QString refusal = VoidService::refusalFor(receipt); !refusal.isEmpty())
        return refusal;
    if (m_context && m_context->voids().isVoiding(idtrx))
        return QStringLiteral("Annullamento già in corso");
    return {};
}

void ScontriniViewModel::voidReceipt(const QString& idtrx)
{
    const auto receipt = find(idtrx);
    if (!receipt || !m_context) {
        emit message(QStringLiteral("Scontrino non trovato"), true);
        emit voidFinished(idtrx, false);
        return;
    }
    // Only whoever may void (or has a titolare's permission for it) starts
    // one; the log names both when the portal confirms it.
    if (AppContext* app = appContextOf(this)) {
        const auto who = app->operators().start(OperatorAction::Void);
        if (!who) {
            emit message(QStringLiteral("Per annullare serve il PIN del titolare"), true);
            emit voidFinished(idtrx, false);
            return;
        }
        app->operators().bind(idtrx, *who);
    }
    detach(runVoid(*receipt), QStringLiteral("Annullamento scontrino"));
}

QCoro::Task<> ScontriniViewModel::runVoid(Receipt receipt)
{
    QPointer<ScontriniViewModel> self(this);
    QPointer<SaleContext> context = m_context;
    auto voiding = context->voids().voidReceipt(receipt);
    const VoidService::Result result = co_await std::move(voiding);
    if (!self)
        co_return;
    // The archive's lists follow a confirmed void through the context.
    if (result.outcome == VoidService::Outcome::AlreadyRunning)
        emit self->message(QStringLiteral("Annullamento già in corso"), false);
    else if (!result.message.isEmpty())
        emit self->message(result.message, true);
    emit self->voidFinished(receipt.idtrx, result.outcome == VoidService::Outcome::Confirmed);
}

void ScontriniViewModel::openPreview(const QString& idtrx)
{
    const auto receipt = find(idtrx);
    if (!receipt || !m_context)
        return;
    detach(runPreview(*receipt), QStringLiteral("Anteprima scontrino"));
}

QCoro::Task<> ScontriniViewModel::runPreview(Receipt receipt)
{
    QPointer<ScontriniViewModel> self(this);
    QPointer<SaleContext> context = m_context;
    nlohmann::ordered_json document;
    try {
        auto fetch = ReceiptService::getScontrino(context->portal(), receipt.idtrx);
        document = co_await std::move(fetch);
    } catch (const std::exception& e) {
        logErrorToFile(
            QStringLiteral("Anteprima dello scontrino %1 non disponibile: %2").arg(receipt.idtrx, errorText(e)),
            std::nullopt);
        if (self)
            emit self->message(QStringLiteral("Anteprima non disponibile"), true);
        co_return;
    }
    if (!context)
        co_return;
    QString companyName;
    try {
        auto reading = context->app().secure().readOrEmpty(QStringLiteral("ragioneSociale"));
        companyName = co_await std::move(reading);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    if (self)
        emit self->previewReady(
            ReceiptListModel::toVariant(receipt), QString::fromStdString(document.dump()), companyName);
}
