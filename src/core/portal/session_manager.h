#pragma once

#include "common/app_error.h"
#include "cookie_jar.h"
#include "form_encoding.h"
#include "portal_answer.h"

#include <QCoroTask>
#include <QDate>
#include <QSslConfiguration>
#include <memory>

class QNetworkAccessManager;
class QTimer;
struct PortalTokens;

// A failure of the HTTP client itself (connection, TLS, time-out): the text
// is the client's own, with every address stripped of its query, unless
// origin says it is ours.
class NetworkError : public std::runtime_error, public ForeignFailure
{
public:
    explicit NetworkError(const std::string& text, FailureOrigin origin = FailureOrigin::Network)
        : std::runtime_error(text)
        , ForeignFailure(origin)
    {
    }
};

// No connection could be made (refused, unknown host, failed TLS
// handshake): the request never left the machine.
class UnreachableError : public NetworkError, public NeverSent
{
public:
    using NetworkError::NetworkError;
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The browser towards the portal: one HTTP client, one cookie jar, the login
// pages' GET and form POST, and one method per service call. A session
// serves one portal operation and is closed at its end.
class SessionManager
{
public:
    // The tokens are read by the service calls and written by the login
    // steps; they outlive the session.
    explicit SessionManager(PortalTokens& tokens);
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Referer pages of the service calls.
    static constexpr const char* documentsReferer = "/ser/documenticommercialionline/";
    static constexpr const char* invoicesReferer = "/cons/cons-web/";
    static constexpr const char* monitoringReferer = "/ser/monitoraggio-web/";
    static const QByteArray& browserUserAgent();
    static const QByteArray& monitoringUserAgent();

    // Service address of the commercial documents.
    static constexpr const char* documentsPath = "/ser/api/documenti/v1/doc/documenti/";

    // The portal host (with an optional ":port") and an HTTPS address on it.
    static QString portalHost();
    static QUrl portalUrl(const QString& pathAndQuery);
    // Milliseconds since the epoch, as the portal's "v" parameter.
    static QString timestamp();

    QString cookies() const { return m_jar.headerText(); }
    const CookieJar& jar() const { return m_jar; }
    PortalTokens& tokens() const { return m_tokens; }
    void addCookie(const QString& name, const QString& value) { m_jar.set(name, value); }
    void extractCookies(const PortalAnswer& answer);
    void extractAndPrintCookies(const PortalAnswer& answer);

    HeaderList loginHeaders() const;
    HeaderList serviceHeaders(const char* refererPath, const QByteArray& userAgent = browserUserAgent()) const;

    QCoro::Task<PortalAnswer> getRequest(QUrl url);
    QCoro::Task<PortalAnswer> postRequest(QUrl url, FormFields fields);

    // A service call: the fixed address with its query replaced by params,
    // the service headers with the referer page, and an optional JSON body
    // (verb POST or PUT).
    QCoro::Task<PortalAnswer> serviceCall(QByteArray verb, QUrl address, FormFields params, const char* refererPath,
        QByteArray jsonBody = {}, QByteArray userAgent = browserUserAgent());

    // Commercial documents.
    QCoro::Task<PortalAnswer> postDC(QByteArray json);
    // Sales posted by postDC through this session (counted as the request
    // starts): a failure after it may have left the portal with the sale.
    quint64 documentPosts() const { return m_documentPosts; }
    void setDocumentPosts(quint64 count) { m_documentPosts = count; }
    QCoro::Task<PortalAnswer> postAnnullaDC(QByteArray json);
    QCoro::Task<PortalAnswer> getRequestDatiFiscali();
    QCoro::Task<PortalAnswer> getRequestScontrini(QString from, QString to);
    QCoro::Task<PortalAnswer> getRequestScontrino(QString number);
    QCoro::Task<PortalAnswer> getRequestInfoScontrino(QString idtrx);
    QCoro::Task<PortalAnswer> getRequestPage();

    void close();
    bool isClosed() const { return m_closed; }

    // The bound of each request, from the installation's portal time-out.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The requests under way reach their bound now, as if it had passed:
    // each ends as a time-out (a test ends a request the portal has read at
    // a moment of its choosing, whatever the machine's speed).
    void expireRequests();

    // "yyyy-MM-dd" (or any ISO 8601 date or date-time) as "MM/dd/yyyy".
    static QString portalDate(const QString& isoDate);

    // Electronic invoices: the document's PUT, the request to convert it,
    // and the portal's list of the last invoice numbers.
    static constexpr const char* invoicePath = "/ser/api/fatture/v1/ul/me/fatture/ultima/";
    static constexpr const char* invoiceConversionPath = "/ser/api/fatture/v1/ul/me/fatture/ultima/conversione/";
    QCoro::Task<PortalAnswer> postFattura(QByteArray json);
    QCoro::Task<PortalAnswer> postFatturaConverti();
    QCoro::Task<PortalAnswer> getLastNumberFattura();

private:
    QCoro::Task<PortalAnswer> send(QByteArray verb, QUrl url, HeaderList headers, QByteArray body);
    QCoro::Task<PortalAnswer> sendOnce(QByteArray verb, QUrl url, HeaderList headers, QByteArray body);

    std::unique_ptr<QNetworkAccessManager> m_client;
    QSslConfiguration m_ssl;
    CookieJar m_jar;
    PortalTokens& m_tokens;
    int m_timeoutMs = 30000;
    QList<QTimer*> m_bounds; // of the requests under way
    quint64 m_documentPosts = 0;
    bool m_closed = false;

public:
    // Invoice archive and monitoring. getRequestFatture takes a path on the
    // portal and sends "v" as its only query; getFattureTrasmesse sends the
    // address with its query unchanged.
    QCoro::Task<PortalAnswer> getRequestFatture(QString address);
    QCoro::Task<PortalAnswer> getRequestInfoFattura(QString id);
    QCoro::Task<PortalAnswer> getFattureTrasmesse(QUrl address);
};
