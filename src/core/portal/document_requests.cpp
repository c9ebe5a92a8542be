#include "document_requests.h"

#include "common/app_error.h"
#include "void_builder.h"

namespace
{
QCoro::Task<CedentePrestatore> fetchSeller(SessionManager& session)
{
    const PortalAnswer answer = co_await session.getRequestDatiFiscali();
    co_return readSeller(answer.text);
}
} // namespace

QCoro::Task<QString> PostRequestDC::performRequest(
    CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    try {
        const CedentePrestatore seller = co_await fetchSeller(m_session);
        const JsonPayload payload = buildJsonPayload(seller, bucket, vatCodes, paymentCode, lotteryCode);
        const PortalAnswer answer = co_await m_session.postDC(compactJson(payload.toJson()));
        co_return answer.text;
    } catch (const std::exception& e) {
        // Not marked as never sent, even for a refused connection: the client
        // may have sent the document once on a connection it then lost, so a
        // failed post is always looked for on the portal.
        throw AppError(QStringLiteral("Error: ") + errorText(e), failureOrigin(e));
    }
}

QCoro::Task<QString> PostRequestAnnullaDC::performRequest(OrderedJson document)
{
    try {
        const CedentePrestatore seller = co_await fetchSeller(m_session);
        const JsonPayloadAnnullo payload = buildJsonPayloadAnnullo(seller, document);
        const PortalAnswer answer = co_await m_session.postAnnullaDC(compactJson(payload.toJson()));
        if (answer.status == 500)
            throw AppError(notFoundText());
        if (answer.status != 200)
            throw AppError(answer.text);
        co_return answer.text;
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
