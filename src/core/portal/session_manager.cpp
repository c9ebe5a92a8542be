#include "session_manager.h"

#include "body_decoding.h"
#include "common/app_error.h"
#include "portal_log.h"
#include "portal_tokens.h"
#include "storage/installation_settings.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

namespace
{
QSslConfiguration portalSslConfiguration()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Verification stays on; an installation may only add a CA to trust.
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = InstallationSettings::portalCaFile();
    if (!caFile.isEmpty()) {
        const auto certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (certificates.isEmpty())
            qCWarning(lcPortal) << "No CA certificate could be read from" << caFile;
        ssl.addCaCertificates(certificates);
    }
    return ssl;
}

// A redirect chain longer than five: "Too many redirects". A service call
// gives it its own text.
class TooManyRedirects : public AppError
{
public:
    TooManyRedirects()
        : AppError(QStringLiteral("Too many redirects"))
    {
    }
};

// What the owner reads when a service call is sent elsewhere instead of
// being answered (a redirect loop, or a login page behind a redirect).
const QString kRedirected
    = QStringLiteral("Il portale rimanda ad altre pagine invece di rispondere. Riprovare più tardi");

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray nonNull(const QByteArray& value)
{
    return value.isNull() ? QByteArray("") : value;
}
} // namespace

SessionManager::SessionManager(PortalTokens& tokens)
    : m_client(std::make_unique<QNetworkAccessManager>())
    , m_ssl(portalSslConfiguration())
    , m_tokens(tokens)
    , m_timeoutMs(InstallationSettings::portalTimeoutSeconds() * 1000)
{
    // The jar above is the only cookie handling; redirects are ours too.
    m_client->setCookieJar(nullptr);
    m_client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_client->setAutoDeleteReplies(false);
}

SessionManager::~SessionManager()
{
    close();
}

const QByteArray& SessionManager::browserUserAgent()
{
    static const QByteArray agent = "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                    "Chrome/72.0.3626.119 Safari/537.36";
    return agent;
}

const QByteArray& SessionManager::monitoringUserAgent()
{
    static const QByteArray agent
        = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/123.0 Safari/537.36";
    return agent;
}

QString SessionManager::portalHost()
{
    return InstallationSettings::portalHost();
}

QUrl SessionManager::portalUrl(const QString& pathAndQuery)
{
    return QUrl(QStringLiteral("https://") + portalHost() + pathAndQuery, QUrl::StrictMode);
}

QString SessionManager::timestamp()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

QString SessionManager::portalDate(const QString& isoDate)
{
    QDate date = QDate::fromString(isoDate, Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(isoDate, Qt::ISODate).date();
    if (!date.isValid())
        throw AppError(QStringLiteral("Invalid date format: ") + isoDate);
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

void SessionManager::extractCookies(const PortalAnswer& answer)
{
    if (const auto value = answer.header("set-cookie"))
        m_jar.applyKeptCookies(QString::fromLatin1(*value));
}

void SessionManager::extractAndPrintCookies(const PortalAnswer& answer)
{
    if (const auto value = answer.header("set-cookie"))
        m_jar.applyRedirectCookies(QString::fromLatin1(*value));
}

HeaderList SessionManager::loginHeaders() const
{
    return {
        {"Cookie", nonNull(cookies().toUtf8())},
        {"User-Agent", browserUserAgent()},
        {"Accept-Encoding", "gzip, deflate"},
        {"Accept", "*/*"},
        {"Connection", "keep-alive"},
    };
}

HeaderList SessionManager::serviceHeaders(const char* refererPath, const QByteArray& userAgent) const
{
    const QByteArray referer = "https://" + portalHost().toUtf8() + refererPath + "?v=" + timestamp().toUtf8();
    return {
        {"Cookie", nonNull(cookies().toUtf8())},
        {"Host", portalHost().toUtf8()},
        {"referer", referer},
        {"accept", "application/json, text/plain, */*"},
        {"accept-encoding", "gzip, deflate, br"},
        {"accept-language", "it-IT,it;q=0.9,en-US;q=0.8,en;q=0.7,fr;q=0.6"},
        {"DNT", "1"},
        {"x-xss-protection", "1; mode=block"},
        {"strict-transport-security", "max-age=16070400; includeSubDomains"},
        {"x-content-type-options", "nosniff"},
        {"x-frame-options", "deny"},
        {"x-b2bcookie", nonNull(m_tokens.b2bCookie.toUtf8())},
        {"x-token", nonNull(m_tokens.b2bToken.toUtf8())},
        {"User-Agent", userAgent},
    };
}

QCoro::Task<PortalAnswer> SessionManager::getRequest(QUrl url)
{
    PortalAnswer answer = co_await send("GET", url, loginHeaders(), {});
    extractCookies(answer);
    co_return answer;
}

QCoro::Task<PortalAnswer> SessionManager::postRequest(QUrl url, FormFields fields)
{
    HeaderList headers = loginHeaders();
    headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8")));
    PortalAnswer answer = co_await send("POST", url, headers, FormEncoding::encodeFields(fields));
    extractCookies(answer);
    co_return answer;
}

QCoro::Task<PortalAnswer> SessionManager::serviceCall(QByteArray verb, QUrl address, FormFields params,
    const char* refererPath, QByteArray jsonBody, QByteArray userAgent)
{
    HeaderList headers = serviceHeaders(refererPath, userAgent);
    if (verb == "POST" || verb == "PUT")
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    std::optional<PortalAnswer> answer;
    try {
        answer = co_await send(verb, FormEncoding::withQuery(address, params), headers, jsonBody);
    } catch (const TooManyRedirects&) {
        throw AppError(kRedirected);
    }
    extractCookies(*answer);
    // A POST's redirect comes back unfollowed: no service answers that way.
    if (isRedirect(answer->status))
        throw AppError(kRedirected);
    co_return *answer;
}

QCoro::Task<PortalAnswer> SessionManager::postDC(QByteArray json)
{
    ++m_documentPosts;
    return serviceCall("POST", portalUrl(QString::fromLatin1(documentsPath)), {{QStringLiteral("v"), timestamp()}},
        documentsReferer, std::move(json));
}

QCoro::Task<PortalAnswer> SessionManager::postAnnullaDC(QByteArray json)
{
    return serviceCall("POST", portalUrl(QString::fromLatin1(documentsPath)), {{QStringLiteral("v"), timestamp()}},
        documentsReferer, std::move(json));
}

QCoro::Task<PortalAnswer> SessionManager::getRequestDatiFiscali()
{
    return serviceCall("GET", portalUrl(QStringLiteral("/ser/api/documenti/v1/doc/documenti/dati/fiscali")),
        {{QStringLiteral("v"), timestamp()}}, documentsReferer);
}

QCoro::Task<PortalAnswer> SessionManager::getRequestScontrini(QString from, QString to)
{
    const FormFields params = {
        {QStringLiteral("dataDal"), portalDate(from)},
        {QStringLiteral("dataInvioAl"), portalDate(to)},
        {QStringLiteral("page"), QStringLiteral("1")},
        {QStringLiteral("pages"), QStringLiteral("1")},
        {QStringLiteral("perPage"), QStringLiteral("10000")},
        {QStringLiteral("start"), QStringLiteral("1")},
        {QStringLiteral("v"), timestamp()},
    };
    return serviceCall("GET", portalUrl(QString::fromLatin1(documentsPath)), params, documentsReferer);
}

QCoro::Task<PortalAnswer> SessionManager::getRequestScontrino(QString number)
{
    const FormFields params = {
        {QStringLiteral("numeroProgressivo"), number},
        {QStringLiteral("page"), QStringLiteral("1")},
        {QStringLiteral("pages"), QStringLiteral("0")},
        {QStringLiteral("perPage"), QStringLiteral("10")},
        {QStringLiteral("start"), QStringLiteral("1")},
        {QStringLiteral("v"), timestamp()},
    };
    return serviceCall("GET", portalUrl(QString::fromLatin1(documentsPath)), params, documentsReferer);
}

QCoro::Task<PortalAnswer> SessionManager::getRequestInfoScontrino(QString idtrx)
{
    return serviceCall("GET", portalUrl(QString::fromLatin1(documentsPath) + idtrx),
        {{QStringLiteral("v"), timestamp()}}, documentsReferer);
}

QCoro::Task<PortalAnswer> SessionManager::getRequestPage()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
    const FormFields params = {
        {QStringLiteral("dataDal"), today},
        {QStringLiteral("dataInvioAl"), today},
        {QStringLiteral("page"), QStringLiteral("1")},
        {QStringLiteral("pages"), QStringLiteral("1")},
        {QStringLiteral("perPage"), QStringLiteral("10000")},
        {QStringLiteral("start"), QStringLiteral("1")},
        {QStringLiteral("v"), timestamp()},
    };
    return serviceCall("GET",
        portalUrl(QString::fromLatin1(documentsReferer) + QStringLiteral("#/visualizzazione/ricerca")), params,
        documentsReferer);
}

QCoro::Task<PortalAnswer> SessionManager::postFattura(QByteArray json)
{
    return serviceCall("PUT", portalUrl(QString::fromLatin1(invoicePath)), {{QStringLiteral("v"), timestamp()}},
        documentsReferer, std::move(json));
}

QCoro::Task<PortalAnswer> SessionManager::postFatturaConverti()
{
    return serviceCall("POST", portalUrl(QString::fromLatin1(invoiceConversionPath)),
        {{QStringLiteral("v"), timestamp()}}, documentsReferer, QByteArray("FPR12"));
}

QCoro::Task<PortalAnswer> SessionManager::getLastNumberFattura()
{
    const FormFields params = {
        {QStringLiteral("v"), timestamp()},
        {QStringLiteral("tipoDocumento"), QStringLiteral("B2B")},
    };
    return serviceCall("GET", portalUrl(QStringLiteral("/ser/api/fatture/v1/ul/me/fatture/numDocumento/ultimeFatture")),
        params, documentsReferer);
}

void SessionManager::close()
{
    m_closed = true;
    m_jar.clear();
    if (m_client) {
        m_client->clearConnectionCache();
        // Later, from the event loop: an aborted reply (a time-out) still has
        // events on their way to the manager's parts.
        m_client.release()->deleteLater();
    }
}

void SessionManager::expireRequests()
{
    for (QTimer* bound : std::as_const(m_bounds))
        if (bound->isActive())
            bound->start(0);
}

QCoro::Task<PortalAnswer> SessionManager::send(QByteArray verb, QUrl url, HeaderList headers, QByteArray body)
{
    // GETs follow redirects like a browser (at most five in a row, same
    // headers); a POST only follows 303, as a GET. A 302 to a POST goes back
    // to the caller, whose login chain follows it by hand.
    int followed = 0;
    for (;;) {
        PortalAnswer answer = co_await sendOnce(verb, url, headers, body);
        const bool follow = verb == "GET" ? isRedirect(answer.status) : answer.status == 303;
        if (!follow)
            co_return answer;
        const auto location = answer.header("location");
        if (!location || location->isEmpty())
            co_return answer;
        if (++followed > 5)
            throw TooManyRedirects();
        url = url.resolved(QUrl::fromEncoded(*location));
        if (verb != "GET") {
            verb = "GET";
            body.clear();
            headers.removeIf([](const auto& h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        }
    }
}

QCoro::Task<PortalAnswer> SessionManager::sendOnce(QByteArray verb, QUrl url, HeaderList headers, QByteArray body)
{
    if (!m_client)
        throw AppError(QStringLiteral("La sessione del portale è chiusa"));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setSslConfiguration(m_ssl);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = verb == "GET" ? m_client->get(request) : m_client->sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // A body past the bound is not read to its end.
    bool tooLarge = false;
    const auto checkSize = [&tooLarge, reply](qint64 received) {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!tooLarge && (received > BodyDecoding::maxBodyBytes || announced > BodyDecoding::maxBodyBytes)) {
            tooLarge = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [checkSize] { checkSize(0); });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [checkSize](qint64 received, qint64) { checkSize(received); });
    QStringList sslProblems;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&sslProblems](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            sslProblems << error.errorString();
    });

    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        // Aborting here would resume this coroutine, and end it with the
        // timer, while the timer is still emitting: abort on the next turn.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    timer.start(m_timeoutMs);
    m_bounds.append(&timer);
    co_await reply;
    m_bounds.removeOne(&timer);
    timer.stop();

    if (timedOut)
        throw AppError(QStringLiteral("Il portale non ha risposto entro %1 secondi").arg(m_timeoutMs / 1000));
    if (tooLarge)
        throw AppError(BodyDecoding::tooLargeText());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: the client's own text, without the query
        // of the address (it may carry the p_auth token).
        QString message = reply->errorString();
        FailureOrigin origin = FailureOrigin::Network;
        if (reply->error() == QNetworkReply::SslHandshakeFailedError && !sslProblems.isEmpty()) {
            message = QStringLiteral("Connessione rifiutata, il certificato del portale non è valido (%1)")
                          .arg(sslProblems.join(QStringLiteral("; ")));
            origin = FailureOrigin::Application;
        }
        message.replace(url.toString(), FormEncoding::scrubbed(url));
        message.replace(QString::fromUtf8(url.toEncoded()), FormEncoding::scrubbed(url));
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
            throw UnreachableError(message.toStdString(), origin);
        default:
            throw NetworkError(message.toStdString(), origin);
        }
    }

    PortalAnswer answer;
    answer.status = status.toInt();
    answer.url = url;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        const QByteArray lower = name.toLower();
        QByteArray joined = value;
        if (lower == "set-cookie") {
            // Qt keeps several Set-Cookie lines apart with "\n".
            QList<QByteArray> lines = value.split('\n');
            for (auto& line : lines) {
                while (!line.isEmpty() && QChar::isSpace(uchar(line.back())))
                    line.chop(1);
            }
            joined = lines.join(',');
        }
        bool merged = false;
        for (auto& existing : answer.headers) {
            if (existing.first == lower) {
                existing.second += ',' + joined;
                merged = true;
                break;
            }
        }
        if (!merged)
            answer.headers.append({lower, joined});
    }
    const QByteArray raw = reply->readAll();
    answer.body = BodyDecoding::decodeContent(raw, answer.header("content-encoding").value_or(QByteArray()));
    answer.text = BodyDecoding::decodeText(answer.body, answer.header("content-type").value_or(QByteArray()));
    co_return answer;
}
