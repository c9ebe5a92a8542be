#include "invoice_send_requests.h"

#include "answer_json.h"
#include "common/app_error.h"
#include "invoice_query_requests.h"
#include "invoices/fattura_elettronica.h"

namespace
{
const QString kInvoiceFailure = QStringLiteral("Error during Fattura Elettronica: ");
// The issued-invoice search takes at most 31 days at a time.
constexpr int searchWindowDays = 31;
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

QCoro::Task<OrderedJson> PostRequestFatturaElettronica::lastNumbers()
{
    const PortalAnswer answer = co_await m_session.getLastNumberFattura();
    if (answer.status < 200 || answer.status > 299)
        throw AppError(QStringLiteral("lista delle ultime fatture non disponibile (HTTP %1)").arg(answer.status));
    OrderedJson list = parseAnswerJson(answer.text);
    if (!list.is_array())
        throw AppError(QStringLiteral("La lista delle ultime fatture del portale non è una lista"));
    co_return list;
}

QCoro::Task<OrderedJson> PostRequestFatturaElettronica::issued(QDate from, QDate to)
{
    auto searching
        = GetRequestFattureInviate(m_session).performRequest(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    const QString text = co_await std::move(searching);
    const OrderedJson answer = parseAnswerJson(text);
    if (!answer.is_object() || !answer.contains("fatture") || !answer["fatture"].is_array())
        throw AppError(
            QStringLiteral("fatture emesse dal %1 al %2 non leggibili")
                .arg(from.toString(QStringLiteral("dd/MM/yyyy")), to.toString(QStringLiteral("dd/MM/yyyy"))));
    co_return answer["fatture"];
}

QCoro::Task<PostRequestFatturaElettronica::Numbering> PostRequestFatturaElettronica::getNextFatturaNumber(
    QList<Fattura> local, QDate day, std::optional<IssuedBound> known)
{
    const int year = day.year();
    Numbering numbering;
    bool portalRead = false;
    int highest = 0;

    OrderedJson list = OrderedJson::array();
    try {
        auto listing = lastNumbers();
        list = co_await std::move(listing);
        portalRead = true;
    } catch (const std::exception& e) {
        numbering.unread << QStringLiteral("lista delle ultime fatture: ") + errorText(e);
    }

    // The year's issued invoices, window by window; a bound of this year
    // spares the days it already covers (its own day is read again).
    IssuedBound bound{year, 0, QDate(year, 1, 1)};
    if (known && known->year == year && known->through.isValid() && known->through.year() == year
        && known->through <= day)
        bound = *known;
    try {
        int walked = bound.number;
        for (QDate from = bound.through; from <= day; from = from.addDays(searchWindowDays)) {
            const QDate to = std::min(day, from.addDays(searchWindowDays - 1));
            auto searching = issued(from, to);
            const OrderedJson entries = co_await std::move(searching);
            walked = std::max(walked, highestIssuedNumber(entries, year));
        }
        numbering.issued = IssuedBound{year, walked, day};
        highest = walked;
        portalRead = true;
    } catch (const std::exception& e) {
        numbering.unread << QStringLiteral("fatture emesse dell'anno: ") + errorText(e);
        // What an earlier walk saw stays a lower bound.
        if (known && known->year == year)
            highest = known->number;
    }

    if (!portalRead)
        throw AppError(QStringLiteral("Numero della fattura non determinabile: il portale non permette di leggere né "
                                      "la lista delle ultime fatture né le fatture emesse quest'anno, e un numero già "
                                      "usato non può essere ripetuto. Nessuna fattura è stata inviata: riprovare tra "
                                      "qualche minuto."),
            true);
    try {
        highest = std::max(highest, nextFatturaNumber(list, local, year) - 1);
    } catch (const std::exception& e) {
        throw AppError(QStringLiteral("Error fetching next fattura number: ") + errorText(e), true);
    }
    numbering.number = QString::number(highest + 1);
    co_return numbering;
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
