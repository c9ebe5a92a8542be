#include "invoice_send_requests.h"

#include "answer_json.h"
#include "common/app_error.h"
#include "invoices/fattura_elettronica.h"

namespace
{
const QString kInvoiceFailure = QStringLiteral("Error during Fattura Elettronica: ");
} // namespace

QCoro::Task<CedentePrestatore> PostRequestFatturaElettronica::fetchSeller()
{
    try {
        const PortalAnswer answer = co_await m_session.getRequestDatiFiscali();
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("dati fiscali non disponibili (HTTP %1)").arg(answer.status));
        co_return readSeller(answer.text);
    } catch (const std::exception& e) {
        throw AppError(kInvoiceFailure + errorText(e), wasNeverSent(e));
    }
}

QCoro::Task<QString> PostRequestFatturaElettronica::getNextFatturaNumber(QList<Fattura> local, int year)
{
    try {
        try {
            const PortalAnswer answer = co_await m_session.getLastNumberFattura();
            if (answer.status < 200 || answer.status > 299)
                throw AppError(
                    QStringLiteral("lista delle ultime fatture non disponibile (HTTP %1)").arg(answer.status));
            const int next = nextFatturaNumber(parseAnswerJson(answer.text), local, year);
            co_return QString::number(next);
        } catch (const std::exception& e) {
            throw AppError(QStringLiteral("Error fetching next fattura number: ") + errorText(e), wasNeverSent(e));
        }
    } catch (const std::exception& e) {
        throw AppError(kInvoiceFailure + errorText(e), wasNeverSent(e));
    }
}

QCoro::Task<PortalAnswer> PostRequestFatturaElettronica::put(OrderedJson document)
{
    try {
        co_return co_await m_session.postFattura(compactJson(document));
    } catch (const std::exception& e) {
        throw AppError(kInvoiceFailure + errorText(e), wasNeverSent(e));
    }
}

QCoro::Task<PortalAnswer> PostRequestConvertiFattura::performRequest()
{
    try {
        co_return co_await m_session.postFatturaConverti();
    } catch (const std::exception& e) {
        throw AppError(kInvoiceFailure + errorText(e));
    }
}

QCoro::Task<PortalAnswer> GetRequestConvertiFatture::performRequest()
{
    try {
        auto call = m_session.getRequestFatture(QString::fromLatin1(SessionManager::invoiceConversionPath));
        const PortalAnswer answer = co_await std::move(call);
        if (answer.status == 406)
            throw AppError(QStringLiteral("Il portale ha rifiutato la richiesta della conversione della fattura."));
        if (answer.status == 401 || answer.status == 403)
            m_session.close();
        co_return answer;
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
