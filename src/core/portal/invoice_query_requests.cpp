#include "invoice_query_requests.h"

#include "common/app_error.h"
#include "form_encoding.h"

namespace
{
// The archive writes dates "ddMMyyyy"; the reading (and its failure) is
// the receipts' one.
QString dayMonthYear(const QString& isoDate)
{
    const QString portal = SessionManager::portalDate(isoDate);
    return QDate::fromString(portal, QStringLiteral("MM/dd/yyyy")).toString(QStringLiteral("ddMMyyyy"));
}

bool unauthorized(int status)
{
    return status == 401 || status == 403;
}

// A list search: the address is made first (a bad date fails before
// anything is sent), 406 is the 31-day refusal.
QCoro::Task<QString> search(SessionManager& session, QString address, bool closeWhenRefused)
{
    try {
        const PortalAnswer answer = co_await session.getRequestFatture(address);
        if (answer.status == 406)
            throw AppError(InvoiceMessages::rangeTooLong);
        if (closeWhenRefused && unauthorized(answer.status))
            session.close();
        co_return answer.text;
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}

QCoro::Task<QString> searchAt(SessionManager& session, QString from, QString to, bool received)
{
    QString address;
    try {
        address = received ? InvoiceAddresses::received(from, to) : InvoiceAddresses::issued(from, to);
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
    return search(session, address, received);
}
} // namespace

namespace InvoiceAddresses
{
QString received(const QString& from, const QString& to)
{
    return QStringLiteral("/cons/cons-services/rs/fe/ricevute/dal/") + dayMonthYear(from) + QStringLiteral("/al/")
        + dayMonthYear(to) + QStringLiteral("/ricerca/ricezione");
}

QString issued(const QString& from, const QString& to)
{
    return QStringLiteral("/cons/cons-services/rs/fe/emesse/dal/") + dayMonthYear(from) + QStringLiteral("/al/")
        + dayMonthYear(to);
}

QUrl monitoringUrl()
{
    const QString none = QLatin1String("");
    const FormFields query = {
        {QStringLiteral("v"), SessionManager::timestamp()},
        {QStringLiteral("formato"), QStringLiteral("0")},
        {QStringLiteral("idFiscCedente"), none},
        {QStringLiteral("idFiscDestinatario"), none},
        {QStringLiteral("idFiscEmittente"), none},
        {QStringLiteral("idFiscTrasmittente"), none},
        {QStringLiteral("idSdi"), none},
        {QStringLiteral("perPage"), QStringLiteral("50")},
        {QStringLiteral("start"), QStringLiteral("1")},
        {QStringLiteral("statoFattura"), none},
        {QStringLiteral("statoFile"), none},
        {QStringLiteral("tipoFattura"), QStringLiteral("TRASMESSA")},
    };
    return FormEncoding::withQuery(SessionManager::portalUrl(QString::fromLatin1(monitoring)), query);
}
} // namespace InvoiceAddresses

QCoro::Task<QString> GetRequestFatture::performRequest(QString from, QString to)
{
    return searchAt(m_session, std::move(from), std::move(to), true);
}

QCoro::Task<QString> GetRequestFattureInviate::performRequest(QString from, QString to)
{
    return searchAt(m_session, std::move(from), std::move(to), false);
}

QCoro::Task<QByteArray> GetRequestInfoFattura::performRequest(QString id)
{
    try {
        const PortalAnswer answer = co_await m_session.getRequestInfoFattura(id);
        if (answer.status == 406)
            throw AppError(InvoiceMessages::fileRefused);
        co_return answer.body;
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}

QCoro::Task<QString> GetFatturetrasmesse::performRequest()
{
    try {
        const PortalAnswer answer = co_await m_session.getFattureTrasmesse(InvoiceAddresses::monitoringUrl());
        if (answer.status == 406)
            throw AppError(InvoiceMessages::monitoringRefused);
        if (unauthorized(answer.status))
            m_session.close();
        co_return answer.status == 200 ? answer.text : QString();
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
