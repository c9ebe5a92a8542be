#pragma once

#include "json_payload.h"
#include "session_manager.h"

// Posts the commercial document of a sale; the result is the answer's body
// text whatever its status ("esito" tells whether it was accepted).
class PostRequestDC
{
public:
    explicit PostRequestDC(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);

private:
    SessionManager& m_session;
};

// Posts the void of a certified document (as the portal returned it).
class PostRequestAnnullaDC
{
public:
    explicit PostRequestAnnullaDC(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(OrderedJson document);

    // The failure text of the portal's 500 to a void: its word that the
    // document is unknown, so the void was not done.
    static QString notFoundText() { return QStringLiteral("Scontrino non trovato"); }

private:
    SessionManager& m_session;
};
