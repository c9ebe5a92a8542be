#pragma once

#include "sim_http.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <memory>
#include <nlohmann/json.hpp>

namespace PortalSim
{

using Json = nlohmann::ordered_json;
class InvoiceArea;

// Switches that make the simulated portal misbehave, for tests.
struct Faults {
    bool refuseLogin = false; // the login form rejects any credentials
    bool refuseDocument = false; // submissions answer "esito" false
    bool dropXToken = false; // the token answer lacks "x-token"
    bool dropTokenHeaders = false; // the token answer lacks both token headers
    bool gzip = false; // every body is sent gzip-encoded
    int serviceStatus = 0; // when set (406, 500...), every service call answers with it
    bool missingLocation = false; // login redirects come without Location
    bool endlessRedirects = false; // the login form redirects for ever
    int delayMs = 0; // every answer waits this long
    bool malformedJson = false; // service answers carry broken JSON
    bool openLoginCheck = false; // the login check answers 200 without a login
    int refuseNextDocuments = 0; // the next n submissions answer "esito" false (counts down)
    bool holdAfterAccept = false; // once a document is accepted, later answers are held back
    bool forgetDocuments = false; // a fetch by idtrx finds nothing (an empty object)
    // An accepted submission (a document or an invoice PUT) is kept at
    // once, but its answer waits this long (past the client's time-out, the
    // answer is lost); other answers do not.
    int lateAnswerMs = 0;
    // Wrong answers to the service calls, given after the portal has acted
    // on the request (a sale or a void is kept): a web page in place of the
    // JSON, an empty 200, a gzip body cut short, a body of n MB, a redirect
    // to another address that redirects again.
    bool htmlAnswers = false;
    bool emptyAnswers = false;
    bool truncatedGzip = false;
    int hugeAnswerMb = 0;
    bool redirectLoop = false;
    // New connections are served with a certificate from a CA the
    // application does not trust.
    bool wrongCertificate = false;
    // Invoice area.
    int putStatus = 0; // the invoice PUT answers with this status and keeps nothing
    bool failConversion = false; // the conversion POST answers 500
    bool failConversionResult = false; // the conversion GET answers 500
    int numberListLag = 0; // the last-number list leaves out the last n invoices put
    int numberListStatus = 0; // when set (500...), the last-number list answers with it
    bool refuseSearchRange = false; // every invoice search answers 406, whatever its range
    int invoiceStatus = 0; // when set (401, 500...), every invoice-area call answers with it

    // Every switch by name, flags as booleans and numbers as integers.
    Json toJson() const;
    // Sets one switch by name: a flag takes true or false, a number an
    // integer of 0 or more. Returns what is wrong, or an empty text.
    QString set(const std::string& name, const Json& value);
};

// A document the portal keeps.
struct StoredDocument {
    QString idtrx;
    QString numeroProgressivo;
    QDateTime date;
    QString tipoOperazione; // "V" sale, "A" void
    QString annulli; // empty, "A" (voided) or the related document's number
    double ammontareComplessivo = 0;
    Json documentoCommerciale;
    QString formato;
};

// A plausible stand-in for the revenue agency's VAT-services portal: login
// pages with Liferay cookies and redirects, the work-profile choice, the
// service tokens and the commercial-document services, over HTTPS on
// loopback. It keeps every request it received.
class PortalSimulator : public QObject
{
    Q_OBJECT
public:
    explicit PortalSimulator(QObject* parent = nullptr);
    ~PortalSimulator() override;

    // Folder of the generated test CA (ca.pem) and server certificate
    // (server.pem, server.key) of this build.
    static QString defaultCertDir();

    // Listens on 127.0.0.1 (port 0: any free port). Returns false with
    // errorString() set when it cannot.
    bool start(quint16 port = 0, const QString& certDir = defaultCertDir());
    quint16 port() const;
    // "127.0.0.1:<port>", the portal host setting that reaches it.
    QString host() const;
    QString caFile() const { return m_certDir + QStringLiteral("/ca.pem"); }
    // The untrusted CA's pair, served while wrongCertificate is on.
    static QString rogueCertDir(const QString& certDir) { return certDir + QStringLiteral("/rogue"); }
    QString errorString() const { return m_error; }

    // The credentials the login form accepts.
    void setCredentials(const QString& fiscalCode, const QString& pin, const QString& password);
    // The seller's fiscal data answer; its "denominazione" is also the
    // issuer of the invoices listed.
    void setFiscalData(const Json& fiscalData);
    const Json& fiscalData() const { return m_fiscalData; }
    Faults& faults() { return m_faults; }
    const Faults& faults() const { return m_faults; }
    // The invoice services: what was put, the files made, seeded lists.
    InvoiceArea& invoices() { return *m_invoices; }
    const InvoiceArea& invoices() const { return *m_invoices; }

    // Every request received, oldest first.
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }

    // The documents kept, oldest first; seedDocument adds one directly
    // (demo mode).
    const QList<StoredDocument>& documents() const { return m_documents; }
    StoredDocument& seedDocument(const Json& documentoCommerciale, const QDateTime& when);
    // Keeps the documents and their numbering in this file from now on,
    // starting from what it already holds (see DocumentFile). False, with
    // errorString() set, when the file cannot be read.
    bool keepDocumentsIn(const QString& path);

    // Answers held back by holdAfterAccept (their requests are recorded);
    // releaseHeldAnswers() sends them and stops holding.
    int heldAnswers() const { return m_held; }
    void releaseHeldAnswers();

    // The token values last handed out.
    QString lastB2bCookie() const { return m_lastB2bCookie; }
    QString lastXToken() const { return m_lastXToken; }
    QString lastPAuth() const { return m_lastPAuth; }
    // The work profile chosen in the last login ("sceltaincarico").
    QString chosenWorkProfile() const { return m_workProfile; }

signals:
    void requestReceived(const QByteArray& method, const QByteArray& path);

private:
    struct Session {
        bool loggedIn = false;
        QString pAuth;
    };

    Response handle(const Request& request);
    Response route(const Request& request);
    void spoil(Response& response, const Request& request);
    Response guestPage(const Request& request);
    Response loginForm(const Request& request);
    Response loginPage(const Request& request);
    Response loginCheck(const Request& request);
    Response workProfile(const Request& request);
    Response serviceTokens(const Request& request);
    Response service(const Request& request);
    Response submit(const Request& request, const Json& body);
    Response voidDocument(const Request& request, const Json& body);
    Response search(const Request& request);
    Response documentById(const QString& idtrx);
    QString validateDocument(const Json& body) const;
    Session* session(const Request& request);
    QByteArray origin(const Request& request) const;
    QString nextId(const char* prefix);
    Json listEntry(const StoredDocument& document) const;
    // Writes the documents to the file given to keepDocumentsIn, if any.
    void saveDocuments();

    std::unique_ptr<HttpsServer> m_server;
    QString m_certDir;
    QString m_error;
    QString m_fiscalCode;
    QString m_pin;
    QString m_password;
    Json m_fiscalData;
    Faults m_faults;
    std::unique_ptr<InvoiceArea> m_invoices;
    QList<Request> m_requests;
    QHash<QByteArray, Session> m_sessions;
    QSet<QString> m_validTokens;
    QList<StoredDocument> m_documents;
    QString m_documentFile;
    QString m_lastB2bCookie;
    QString m_lastXToken;
    QString m_lastPAuth;
    QString m_workProfile;
    int m_counter = 0;
    int m_documentCounter = 0;
    bool m_holding = false;
    bool m_serviceCall = false;
    QSslConfiguration m_rogueTls;
    int m_held = 0;
};

} // namespace PortalSim
