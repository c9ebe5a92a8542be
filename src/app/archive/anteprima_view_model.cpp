#include "anteprima_view_model.h"

#include "archive/archive_log.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "printing/pdf_helper.h"
#include "printing/universal_printer_service.h"
#include "storage/error_log.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace
{
Receipt receiptFrom(const QVariantMap& map)
{
    Receipt r;
    r.idtrx = map.value(QStringLiteral("idtrx")).toString();
    r.numeroProgressivo = map.value(QStringLiteral("numeroProgressivo")).toString();
    r.data = map.value(QStringLiteral("data")).toString();
    r.tipoOperazione = map.value(QStringLiteral("tipoOperazione")).toString();
    const QVariant annulli = map.value(QStringLiteral("annulli"));
    if (annulli.isValid() && !annulli.isNull())
        r.annulli = annulli.toString();
    r.ammontareComplessivo = map.value(QStringLiteral("ammontareComplessivo")).toDouble();
    return r;
}
} // namespace

AnteprimaViewModel::AnteprimaViewModel(QObject* parent)
    : QObject(parent)
{
}

AnteprimaViewModel::AnteprimaViewModel(AppContext& app, QObject* parent)
    : QObject(parent)
    , m_app(&app)
{
}

AppContext* AnteprimaViewModel::app() const
{
    return m_app ? m_app : appContextOf(this);
}

void AnteprimaViewModel::setReceipt(const QVariantMap& receipt)
{
    m_receiptMap = receipt;
    m_receipt = receiptFrom(receipt);
    derive();
}

void AnteprimaViewModel::setDocumentJson(const QString& json)
{
    if (json == m_documentJson)
        return;
    m_documentJson = json;
    derive();
}

void AnteprimaViewModel::setCompanyName(const QString& name)
{
    if (name == m_companyName)
        return;
    m_companyName = name;
    emit changed();
}

void AnteprimaViewModel::derive()
{
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    if (!m_documentJson.trimmed().isEmpty()) {
        try {
            document = nlohmann::ordered_json::parse(m_documentJson.toStdString());
        } catch (const std::exception& e) {
            // The summary still shows what the search listed.
            logErrorToFile(
                QStringLiteral("Anteprima: documento illeggibile: ") + QString::fromUtf8(e.what()), std::nullopt);
        }
    }
    m_preview = ReceiptPreview::derive(m_receipt, document);
    emit changed();
}

QString AnteprimaViewModel::kindText() const
{
    return ReceiptPreview::kindText(m_receipt);
}

QString AnteprimaViewModel::dateText() const
{
    return QStringLiteral("Data: ") + ReceiptPreview::screenDate(m_receipt.data);
}

QString AnteprimaViewModel::numberText() const
{
    return QStringLiteral("Numero: ") + m_receipt.numeroProgressivo;
}

QVariantList AnteprimaViewModel::lines() const
{
    QVariantList rows;
    for (const auto& line : m_preview.lineRows())
        rows << QVariantMap{{QStringLiteral("description"), line.description},
            {QStringLiteral("amount"), ReceiptPreview::amountText(line.total)}};
    return rows;
}

QString AnteprimaViewModel::totalText() const
{
    return QStringLiteral("Totale: ") + ReceiptPreview::amountText(m_receipt.ammontareComplessivo);
}

QString AnteprimaViewModel::vatText() const
{
    return m_preview.hasLines() ? QStringLiteral("di cui IVA: ") + ReceiptPreview::amountText(m_preview.vatTotal)
                                : QString();
}

QString AnteprimaViewModel::roundingText() const
{
    return m_preview.hasRounding() ? m_preview.roundingText() : QString();
}

QString AnteprimaViewModel::amountPaidText() const
{
    return QStringLiteral("Importo pagato: ") + ReceiptPreview::amountText(m_preview.amountPaid);
}

QString AnteprimaViewModel::paymentText() const
{
    return QStringLiteral("Pagamento: ") + m_preview.paymentDescription;
}

QString AnteprimaViewModel::referenceText() const
{
    const auto reference = ReceiptPreview::reference(m_receipt);
    return reference ? QStringLiteral("Rif.: ") + *reference : QString();
}

QString AnteprimaViewModel::lotteryText() const
{
    return m_preview.hasLotteryCode() ? QStringLiteral("Codice Lotteria: ") + *m_preview.lotteryCode : QString();
}

QStringList AnteprimaViewModel::footer() const
{
    return ReceiptPreview::footer(true);
}

void AnteprimaViewModel::print()
{
    AppContext* context = app();
    if (!context)
        return;
    auto printing = context->printing().printAutomaticallyESC(m_preview.lotteryCode, m_preview.lines,
        m_preview.paymentDescription, ReceiptPreview::printable(m_receipt), m_preview.rounding, m_preview.amountPaid);
    detach(std::move(printing), QStringLiteral("Ristampa scontrino ") + m_receipt.numeroProgressivo);
}

void AnteprimaViewModel::createPdf()
{
    detach(runPdf(), QStringLiteral("PDF scontrino ") + m_receipt.numeroProgressivo);
}

QCoro::Task<> AnteprimaViewModel::runPdf()
{
    QPointer<AnteprimaViewModel> self(this);
    try {
        auto creating = PdfHelper::createAndOpenPdf(app() ? app()->secure() : appContext(this).secure(), m_receipt,
            m_preview.lines, m_preview.paymentDescription, m_preview.lotteryCode, m_preview.rounding,
            m_preview.amountPaid, m_open);
        co_await std::move(creating);
    } catch (const PdfHelper::NotOpened& e) {
        qCInfo(lcArchive, "Nessuna applicazione ha aperto %s", qPrintable(e.path()));
        if (self)
            emit self->pdfNotOpened(e.path());
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("PDF non creato: ") + errorText(e), std::nullopt);
        if (self)
            emit self->message(QStringLiteral("PDF non creato: ") + errorText(e), true);
    }
}

bool AnteprimaViewModel::savePdfAs(const QString& typed)
{
    const QString path = typed.trimmed();
    const QString failure = path.isEmpty() ? QStringLiteral("nessun file scelto") : PdfHelper::saveCopy(path);
    if (!failure.isEmpty()) {
        emit message(QStringLiteral("PDF non salvato: ") + failure, true);
        return false;
    }
    emit message(QStringLiteral("PDF salvato in ") + path, false);
    return true;
}

QString AnteprimaViewModel::suggestedPdfName() const
{
    QString number = m_receipt.numeroProgressivo;
    // The document number's "/" cannot be part of a file name.
    number.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("scontrino%1.pdf").arg(number.isEmpty() ? QString() : QLatin1Char('-') + number);
}

QString AnteprimaViewModel::suggestedPdfPath() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedPdfName());
}
