#pragma once

#include "invoices/fattura.h"
#include "json_payload.h"
#include "session_manager.h"

// The calls that issue an electronic invoice, on the current session. The
// steps of the document's request are separate so that the caller can
// journal the document between the numbering and the PUT.
class PostRequestFatturaElettronica
{
public:
    explicit PostRequestFatturaElettronica(SessionManager& session)
        : m_session(session)
    {
    }
    // The seller from the portal's fiscal data.
    QCoro::Task<CedentePrestatore> fetchSeller();
    // The next number for the year, above the portal's list and the local
    // invoices (see nextFatturaNumber).
    QCoro::Task<QString> getNextFatturaNumber(QList<Fattura> local, int year);
    // The PUT of the document; the answer whatever its status.
    QCoro::Task<PortalAnswer> put(OrderedJson document);

private:
    SessionManager& m_session;
};

// Asks the portal to convert the last document put into FatturaPA (FPR12).
class PostRequestConvertiFattura
{
public:
    explicit PostRequestConvertiFattura(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<PortalAnswer> performRequest();

private:
    SessionManager& m_session;
};

// The result of the conversion. 406 fails; 401 and 403 close the session.
class GetRequestConvertiFatture
{
public:
    explicit GetRequestConvertiFatture(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<PortalAnswer> performRequest();

private:
    SessionManager& m_session;
};
