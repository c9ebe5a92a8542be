#pragma once

#include "session_manager.h"

// The read-only queries on certified documents. Each returns the answer's
// body text whatever its status, except 406.
namespace ReceiptMessages
{
inline const QString rangeTooLong = QStringLiteral("L'intervallo temporale di ricerca non deve superare i 31 giorni.");
inline const QString numberRefused
    = QStringLiteral("Ricerca per numero rifiutata dal portale. Controllare il numero del documento e riprovare.");
inline const QString documentRefused
    = QStringLiteral("Il portale ha rifiutato la richiesta del documento. Riprovare più tardi.");
} // namespace ReceiptMessages

class GetRequestScontrini
{
public:
    explicit GetRequestScontrini(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(QString from, QString to);

private:
    SessionManager& m_session;
};

class GetRequestScontrino
{
public:
    explicit GetRequestScontrino(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(QString number);

private:
    SessionManager& m_session;
};

class GetRequestInfoScontrino
{
public:
    explicit GetRequestInfoScontrino(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(QString idtrx);

private:
    SessionManager& m_session;
};

class GetRequestPage
{
public:
    explicit GetRequestPage(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest();

private:
    SessionManager& m_session;
};
