// The invoice archive and monitoring operations of the three service layers.
#include "auth_service.h"
#include "invoice_query_requests.h"
#include "portal_operation.h"
#include "receipt_service.h"

QCoro::Task<OrderedJson> AuthService::fetchFatture(PortalClient& portal, QString from, QString to)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(co_await thenClose(session, GetRequestFatture(session).performRequest(from, to)));
}

QCoro::Task<OrderedJson> AuthService::fetchFattureInviate(PortalClient& portal, QString from, QString to)
{
    SessionManager& session = portal.session();
    co_return decodeAnswer(co_await thenClose(session, GetRequestFattureInviate(session).performRequest(from, to)));
}

QCoro::Task<QByteArray> AuthService::getFattura(PortalClient& portal, QString id)
{
    SessionManager& session = portal.session();
    co_return co_await thenClose(session, GetRequestInfoFattura(session).performRequest(id));
}

QCoro::Task<QString> AuthService::getFattureTrasmesse(PortalClient& portal)
{
    SessionManager& session = portal.session();
    co_return co_await thenClose(session, GetFatturetrasmesse(session).performRequest());
}

QCoro::Task<OrderedJson> ReceiptService::searchFatture(PortalClient& portal, QString from, QString to)
{
    return portalOperation<OrderedJson>(portal, &AuthService::authenticateFatture,
        [=, &portal] { return AuthService::fetchFatture(portal, from, to); });
}

QCoro::Task<OrderedJson> ReceiptService::searchFattureInviate(PortalClient& portal, QString from, QString to)
{
    return portalOperation<OrderedJson>(portal, &AuthService::authenticateFatture,
        [=, &portal] { return AuthService::fetchFattureInviate(portal, from, to); });
}

QCoro::Task<QByteArray> ReceiptService::getFattura(PortalClient& portal, QString id)
{
    return portalOperation<QByteArray>(
        portal, &AuthService::authenticateFatture, [=, &portal] { return AuthService::getFattura(portal, id); });
}

QCoro::Task<QString> ReceiptService::getFattureTrasmesse(PortalClient& portal)
{
    return portalOperation<QString>(
        portal, &AuthService::authenticate, [&portal] { return AuthService::getFattureTrasmesse(portal); });
}

QCoro::Task<QString> ApiService::getFattureTrasmesse(PortalClient& portal)
{
    try {
        co_return co_await ReceiptService::getFattureTrasmesse(portal);
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
