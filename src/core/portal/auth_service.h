#pragma once

#include "json_payload.h"
#include "portal_client.h"

#include <QCoroTask>

// The login and the portal operations on the client's current session. Each
// operation runs its request object on that session, closes the
// session and decodes the answer as JSON. Failures pass through unchanged
// and leave the session open (the next login drops it).
class AuthService
{
public:
    // The six login steps, with step 5 on the commercial-document service or
    // on the invoice service.
    static QCoro::Task<> authenticate(PortalClient& portal);
    static QCoro::Task<> authenticateFatture(PortalClient& portal);

    static QCoro::Task<OrderedJson> sendDC(
        PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> annullaDC(PortalClient& portal, OrderedJson document);
    static QCoro::Task<OrderedJson> fetchScontrini(PortalClient& portal, QString from, QString to);
    static QCoro::Task<OrderedJson> fetchScontrino(PortalClient& portal, QString number);
    static QCoro::Task<OrderedJson> getScontrino(PortalClient& portal, QString idtrx);
    static QCoro::Task<QString> getPage(PortalClient& portal);

    // Invoice archive and monitoring (invoice_queries.cpp): the searches
    // decode the body as JSON after closing the session; the file and the
    // monitoring text come back as received.
    static QCoro::Task<OrderedJson> fetchFatture(PortalClient& portal, QString from, QString to);
    static QCoro::Task<OrderedJson> fetchFattureInviate(PortalClient& portal, QString from, QString to);
    static QCoro::Task<QByteArray> getFattura(PortalClient& portal, QString id);
    static QCoro::Task<QString> getFattureTrasmesse(PortalClient& portal);

private:
    static QCoro::Task<> login(PortalClient& portal, bool invoices);
};

// Decodes an answer text as JSON; a body that is not JSON fails with the
// JSON reader's error.
OrderedJson decodeAnswer(const QString& text);
