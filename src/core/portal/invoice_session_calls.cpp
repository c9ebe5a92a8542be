// The session's calls to the invoice archive and the monitoring.
#include "session_manager.h"

QCoro::Task<PortalAnswer> SessionManager::getRequestFatture(QString address)
{
    // The address's own query, if any, gives way to "v".
    return serviceCall("GET", portalUrl(address.section(QLatin1Char('?'), 0, 0)), {{QStringLiteral("v"), timestamp()}},
        invoicesReferer);
}

QCoro::Task<PortalAnswer> SessionManager::getRequestInfoFattura(QString id)
{
    // The id is one path segment whatever it holds.
    const QString path
        = QStringLiteral("/cons/cons-services/rs/fatture/file/FPR") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    const FormFields params = {
        {QStringLiteral("v"), timestamp()},
        {QStringLiteral("download"), QStringLiteral("0")},
        {QStringLiteral("tipoFile"), QStringLiteral("FILE_FATTURA")},
    };
    return serviceCall("GET", portalUrl(path), params, documentsReferer);
}

QCoro::Task<PortalAnswer> SessionManager::getFattureTrasmesse(QUrl address)
{
    // The caller's query goes as it is.
    PortalAnswer answer = co_await send("GET", address, serviceHeaders(monitoringReferer, monitoringUserAgent()), {});
    extractCookies(answer);
    co_return answer;
}
