#pragma once

#include "invoices/fattura.h"
#include "json_payload.h"
#include "session_manager.h"

#include <optional>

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
    // The highest number of a year that the issued-invoice search showed,
    // over the days up to `through`: a lower bound of the year's numbers on
    // the portal, kept by the caller so that the next numbering reads only
    // the days after it.
    struct IssuedBound {
        int year = 0;
        int number = 0;
        QDate through;
    };
    struct Numbering {
        QString number;
        std::optional<IssuedBound> issued; // the bound after this numbering's walk
        QStringList unread; // the portal sources that could not be read
    };
    // The number of an invoice dated `day`: one above the highest of the
    // year's numbers on the portal's list of last numbers, among its issued
    // invoices (from the bound's day on when `known` holds one for the year,
    // from the 1st of January otherwise, in windows of at most 31 days) and
    // among the local invoices. A source that cannot be read is left out and
    // named in `unread`; when neither portal source can be read nothing is
    // numbered: it fails, as a request never sent.
    QCoro::Task<Numbering> getNextFatturaNumber(QList<Fattura> local, QDate day, std::optional<IssuedBound> known);
    // The portal's list of last numbers (a JSON array).
    QCoro::Task<OrderedJson> lastNumbers();
    // The "fatture" entries of the issued invoices dated from..to (at most
    // 31 days).
    QCoro::Task<OrderedJson> issued(QDate from, QDate to);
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
