#include "auth_service.h"

#include "answer_json.h"
#include "document_requests.h"
#include "login_steps.h"
#include "portal_operation.h"
#include "receipt_requests.h"

OrderedJson decodeAnswer(const QString& text)
{
    return parseAnswerJson(text);
}

QCoro::Task<> AuthService::authenticate(PortalClient& portal)
{
    return login(portal, false);
}

QCoro::Task<> AuthService::authenticateFatture(PortalClient& portal)
{
    return login(portal, true);
}

QCoro::Task<> AuthService::login(PortalClient& portal, bool invoices)
{
    // Step 0: a fresh session replaces (and releases) the previous one.
    SessionManager& session = portal.newSession();
    session.addCookie(QStringLiteral("LFR_SESSION_STATE_20159"), SessionManager::timestamp());
    session.addCookie(QStringLiteral("LFR_SESSION_STATE_10811916"), SessionManager::timestamp());

    for (const LoginStepId step : loginSequence(invoices))
        co_await performLoginStep(step, portal.session(), portal.secrets());
}

QCoro::Task<OrderedJson> AuthService::sendDC(
    PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(
        co_await thenClose(session, PostRequestDC(session).performRequest(bucket, vatCodes, paymentCode, lotteryCode)));
}

QCoro::Task<OrderedJson> AuthService::annullaDC(PortalClient& portal, OrderedJson document)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(co_await thenClose(session, PostRequestAnnullaDC(session).performRequest(document)));
}

QCoro::Task<OrderedJson> AuthService::fetchScontrini(PortalClient& portal, QString from, QString to)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(co_await thenClose(session, GetRequestScontrini(session).performRequest(from, to)));
}

QCoro::Task<OrderedJson> AuthService::fetchScontrino(PortalClient& portal, QString number)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(co_await thenClose(session, GetRequestScontrino(session).performRequest(number)));
}

QCoro::Task<OrderedJson> AuthService::getScontrino(PortalClient& portal, QString idtrx)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(co_await thenClose(session, GetRequestInfoScontrino(session).performRequest(idtrx)));
}

QCoro::Task<QString> AuthService::getPage(PortalClient& portal)
{
    SessionManager& session = portal.session();
    co_return co_await thenClose(session, GetRequestPage(session).performRequest());
}
