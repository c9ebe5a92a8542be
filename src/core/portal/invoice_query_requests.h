#pragma once

#include "session_manager.h"

// Texts of the invoice archive's refusals.
namespace InvoiceMessages
{
inline const QString rangeTooLong = QStringLiteral("L'intervallo temporale di ricerca non deve superare i 31 giorni.");
inline const QString conversionRefused = QStringLiteral("Il portale ha rifiutato la richiesta della conversione.");
inline const QString fileRefused = QStringLiteral("Il portale ha rifiutato la richiesta del file della fattura.");
inline const QString monitoringRefused = QStringLiteral("Il portale ha rifiutato la richiesta del monitoraggio.");
} // namespace InvoiceMessages

// Addresses of the invoice archive. from and to are "yyyy-MM-dd" (or any ISO
// date); a date that does not read fails.
namespace InvoiceAddresses
{
QString received(const QString& from, const QString& to);
QString issued(const QString& from, const QString& to);
inline constexpr const char* conversion = "/ser/api/fatture/v1/ul/me/fatture/ultima/conversione/";
inline constexpr const char* monitoring = "/ser/api/monitoraggio/v1/monitoraggio/fatture/";
// The monitoring address with its twelve parameters: one page of 50 of the
// transmitted invoices.
QUrl monitoringUrl();
} // namespace InvoiceAddresses

// Received invoices in a date range: 406 fails with the 31-day text; 401 and
// 403 close the session; the body text otherwise.
class GetRequestFatture
{
public:
    explicit GetRequestFatture(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(QString from, QString to);

private:
    SessionManager& m_session;
};

// Issued invoices in a date range: 406 fails with the 31-day text; the body
// text otherwise.
class GetRequestFattureInviate
{
public:
    explicit GetRequestFattureInviate(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest(QString from, QString to);

private:
    SessionManager& m_session;
};

// One invoice file: 406 fails; otherwise the body's bytes as received (the
// XML reader follows the file's own encoding).
class GetRequestInfoFattura
{
public:
    explicit GetRequestInfoFattura(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QByteArray> performRequest(QString id);

private:
    SessionManager& m_session;
};

// The monitoring page: 406 fails; 401 and 403 close the session; the body
// text on 200 and the empty text on any other status.
class GetFatturetrasmesse
{
public:
    explicit GetFatturetrasmesse(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<QString> performRequest();

private:
    SessionManager& m_session;
};
