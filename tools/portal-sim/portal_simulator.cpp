#include "portal_simulator.h"

#include "document_file.h"
#include "invoice_area.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <algorithm>
#include <climits>
#include <zlib.h>

#ifndef LIRENZA_PORTAL_SIM_CERT_DIR
#define LIRENZA_PORTAL_SIM_CERT_DIR ""
#endif

namespace PortalSim
{

namespace
{
constexpr const char* documentsPath = "/ser/api/documenti/v1/doc/documenti/";

QByteArray gzipped(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size())) + 32), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray dump(const Json& json)
{
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Response error(int status, const QString& description)
{
    return Response::json(status,
        dump({{"esito", false},
            {"errori", {{{"codice", std::to_string(status)}, {"descrizione", description.toStdString()}}}}}));
}

bool matches(const Json& value, const QRegularExpression& pattern)
{
    return value.is_string() && pattern.match(QString::fromStdString(value.get<std::string>())).hasMatch();
}

double amount(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toDouble() : 0.0;
}

bool keysAre(const Json& object, const std::vector<std::string>& keys)
{
    if (!object.is_object() || object.size() != keys.size())
        return false;
    size_t i = 0;
    for (const auto& item : object.items()) {
        if (item.key() != keys[i++])
            return false;
    }
    return true;
}

struct FlagSwitch {
    const char* name;
    bool Faults::*member;
};
struct NumberSwitch {
    const char* name;
    int Faults::*member;
};
constexpr FlagSwitch flagSwitches[]
    = {{"refuseLogin", &Faults::refuseLogin}, {"refuseDocument", &Faults::refuseDocument},
        {"dropXToken", &Faults::dropXToken}, {"dropTokenHeaders", &Faults::dropTokenHeaders}, {"gzip", &Faults::gzip},
        {"missingLocation", &Faults::missingLocation}, {"endlessRedirects", &Faults::endlessRedirects},
        {"malformedJson", &Faults::malformedJson}, {"openLoginCheck", &Faults::openLoginCheck},
        {"holdAfterAccept", &Faults::holdAfterAccept}, {"forgetDocuments", &Faults::forgetDocuments},
        {"failConversion", &Faults::failConversion}, {"failConversionResult", &Faults::failConversionResult},
        {"refuseSearchRange", &Faults::refuseSearchRange}, {"htmlAnswers", &Faults::htmlAnswers},
        {"emptyAnswers", &Faults::emptyAnswers}, {"truncatedGzip", &Faults::truncatedGzip},
        {"redirectLoop", &Faults::redirectLoop}, {"wrongCertificate", &Faults::wrongCertificate}};
constexpr NumberSwitch numberSwitches[] = {{"serviceStatus", &Faults::serviceStatus}, {"delayMs", &Faults::delayMs},
    {"refuseNextDocuments", &Faults::refuseNextDocuments}, {"lateAnswerMs", &Faults::lateAnswerMs},
    {"putStatus", &Faults::putStatus}, {"numberListLag", &Faults::numberListLag},
    {"numberListStatus", &Faults::numberListStatus}, {"invoiceStatus", &Faults::invoiceStatus},
    {"hugeAnswerMb", &Faults::hugeAnswerMb}};

const std::vector<std::string> lineKeys = {"idElementoContabile", "resiPregressi", "reso", "quantita",
    "descrizioneProdotto", "prezzoLordo", "prezzoUnitario", "scontoUnitario", "scontoLordo", "aliquotaIVA",
    "importoIVA", "imponibile", "imponibileNetto", "totale", "omaggio"};
const std::vector<std::string> documentHead = {"cfCessionarioCommittente", "flagDocCommPerRegalo",
    "progressivoCollegato", "dataOra", "multiAttivita", "importoTotaleIva", "scontoTotale", "scontoTotaleLordo",
    "totaleImponibile", "ammontareComplessivo", "totaleNonRiscosso", "elementiContabili"};
} // namespace

Json Faults::toJson() const
{
    Json out = Json::object();
    for (const auto& s : flagSwitches)
        out[s.name] = this->*s.member;
    for (const auto& s : numberSwitches)
        out[s.name] = this->*s.member;
    return out;
}

QString Faults::set(const std::string& name, const Json& value)
{
    const QString shown = QString::fromStdString(name);
    for (const auto& s : flagSwitches) {
        if (name != s.name)
            continue;
        if (!value.is_boolean())
            return shown + QStringLiteral(" takes true or false");
        this->*s.member = value.get<bool>();
        return {};
    }
    for (const auto& s : numberSwitches) {
        if (name != s.name)
            continue;
        if (!value.is_number_integer() || value.get<qint64>() < 0 || value.get<qint64>() > INT_MAX)
            return shown + QStringLiteral(" takes a whole number of 0 or more");
        this->*s.member = value.get<int>();
        return {};
    }
    return QStringLiteral("unknown switch ") + shown;
}

PortalSimulator::PortalSimulator(QObject* parent)
    : QObject(parent)
    , m_invoices(std::make_unique<InvoiceArea>(m_faults))
{
    setFiscalData({
        {"identificativiFiscali",
            {{"codicePaese", "IT"}, {"partitaIva", "01234567897"}, {"codiceFiscale", "RSSMRA80A01H501U"}}},
        {"altriDatiIdentificativi",
            {{"denominazione", "Bar Centrale di Mario Rossi"}, {"nome", ""}, {"cognome", ""}, {"indirizzo", "Via Roma"},
                {"numeroCivico", "1"}, {"cap", "00100"}, {"comune", "Roma"}, {"provincia", "RM"}, {"nazione", "IT"},
                {"modificati", false}, {"defAliquotaIVA", "22"}, {"nuovoUtente", false}}},
        {"multiAttivita", Json::array()},
        {"multiSede", Json::array()},
    });
}

PortalSimulator::~PortalSimulator() = default;

QString PortalSimulator::defaultCertDir()
{
    return QString::fromUtf8(LIRENZA_PORTAL_SIM_CERT_DIR);
}

namespace
{
// The server identity kept in a folder (server.pem, server.key), or a null
// configuration when it cannot be read.
QSslConfiguration serverTls(const QString& certDir)
{
    QFile keyFile(certDir + QStringLiteral("/server.key"));
    const auto chain = QSslCertificate::fromPath(certDir + QStringLiteral("/server.pem"));
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return {};
    QSslKey key(&keyFile, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}
} // namespace

bool PortalSimulator::start(quint16 port, const QString& certDir)
{
    m_certDir = certDir;
    const QSslConfiguration tls = serverTls(certDir);
    if (tls.isNull()) {
        m_error = QStringLiteral("Certificate or key missing in ") + certDir;
        return false;
    }
    // Optional: a simulator without the rogue pair cannot serve it.
    m_rogueTls = serverTls(rogueCertDir(certDir));
    m_server = std::make_unique<HttpsServer>(tls, [this](const Request& r) { return handle(r); });
    m_server->setTlsChooser(
        [this, tls] { return m_faults.wrongCertificate && !m_rogueTls.isNull() ? m_rogueTls : tls; });
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 PortalSimulator::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString PortalSimulator::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void PortalSimulator::setCredentials(const QString& fiscalCode, const QString& pin, const QString& password)
{
    m_fiscalCode = fiscalCode;
    m_pin = pin;
    m_password = password;
}

void PortalSimulator::setFiscalData(const Json& fiscalData)
{
    m_fiscalData = fiscalData;
    const Json name = fiscalData.value("altriDatiIdentificativi", Json::object()).value("denominazione", Json(""));
    m_invoices->setSellerName(QString::fromStdString(name.is_string() ? name.get<std::string>() : std::string()));
}

bool PortalSimulator::keepDocumentsIn(const QString& path)
{
    const auto archive = DocumentFile::load(path, &m_error);
    if (!archive)
        return false;
    m_documents = archive->documents;
    m_documentCounter = archive->counter;
    m_documentFile = path;
    return true;
}

void PortalSimulator::saveDocuments()
{
    if (m_documentFile.isEmpty())
        return;
    QString problem;
    // A portal that cannot write its archive still answers: what it keeps
    // in memory is served until it ends.
    if (!DocumentFile{m_documents, m_documentCounter}.save(m_documentFile, &problem))
        qWarning("lirenza-portal-sim: documents not saved: %s", qPrintable(problem));
}

QList<Request> PortalSimulator::requestsTo(const QByteArray& path) const
{
    QList<Request> out;
    for (const auto& r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

QString PortalSimulator::nextId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++m_counter)
        + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
}

QByteArray PortalSimulator::origin(const Request& request) const
{
    const QByteArray sent = request.header("Host");
    return "https://" + (sent.isEmpty() ? host().toUtf8() : sent);
}

PortalSimulator::Session* PortalSimulator::session(const Request& request)
{
    const QByteArray id = request.cookie("JSESSIONID");
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : &it.value();
}

Response PortalSimulator::handle(const Request& request)
{
    m_requests.append(request);
    emit requestReceived(request.method, request.path);
    // Decided before routing: the acceptance that starts the holding still
    // gets its answer.
    const bool hold = m_holding;
    m_serviceCall = false;
    Response response = route(request);
    if (m_serviceCall)
        spoil(response, request);
    if (hold) {
        response.held = true;
        ++m_held;
    }
    if (m_faults.gzip && !response.body.isEmpty() && !(m_serviceCall && m_faults.truncatedGzip)) {
        response.body = gzipped(response.body);
        response.add("Content-Encoding", "gzip");
    }
    response.delayMs = std::max(response.delayMs, m_faults.delayMs);
    return response;
}

Response PortalSimulator::route(const Request& request)
{
    const QByteArray& path = request.path;
    if (m_faults.endlessRedirects && path.startsWith("/portale/loop"))
        return Response::redirect(origin(request) + "/portale/loop" + QByteArray::number(++m_counter));
    if (path == "/portale/web/guest" && request.method == "GET")
        return guestPage(request);
    if (path == "/portale/home" && request.method == "POST" && request.queryValue(QStringLiteral("p_p_id")) == "58")
        return loginForm(request);
    if (path == "/portale/c/portal/login_done" && request.method == "POST") {
        return Response::redirect(origin(request) + "/portale/web/guest/home");
    }
    if (path == "/portale/web/guest/home" && request.method == "GET")
        return loginPage(request);
    if (path == "/dp/api")
        return loginCheck(request);
    if (path == "/portale/scelta-utenza-lavoro" && request.method == "POST")
        return workProfile(request);
    if (path == "/cons/cons-services/sc/tokenB2BCookie/get")
        return serviceTokens(request);
    if (path == "/ser/api/fatture/v1/ul/me/adesione/stato/")
        return Response::json(200, R"({"adesione":true})");
    if (path == documentsPath && request.query.isEmpty() && request.method == "GET") {
        Response r = Response::json(200, "{}");
        r.add("Set-Cookie", "FATSC=" + nextId("f").toUtf8() + "; Path=/ser; Secure; HttpOnly");
        return r;
    }
    if (path == "/portale/home" && request.method == "GET")
        return Response::html(200, "<html><body>Portale</body></html>");
    if (path.startsWith("/ser/") || path.startsWith("/cons/cons-services/rs/")) {
        m_serviceCall = true;
        return service(request);
    }
    return Response::html(404, "<html><body>Not found</body></html>");
}

void PortalSimulator::spoil(Response& response, const Request& request)
{
    if (m_faults.redirectLoop) {
        response = Response::redirect(origin(request) + "/ser/altrove/" + QByteArray::number(++m_counter));
        return;
    }
    if (m_faults.htmlAnswers) {
        response = Response::html(200,
            "<!DOCTYPE html><html><head><title>Servizio non disponibile</title></head>"
            "<body><h1>Servizio temporaneamente non disponibile</h1></body></html>");
    } else if (m_faults.emptyAnswers) {
        response = Response::json(200, {});
    }
    if (m_faults.hugeAnswerMb > 0)
        response.body = QByteArray(qsizetype(m_faults.hugeAnswerMb) * 1024 * 1024, ' ') + response.body;
    if (m_faults.truncatedGzip) {
        const QByteArray packed = gzipped(response.body);
        response.body = packed.left(packed.size() / 2);
        response.add("Content-Encoding", "gzip");
    }
}

Response PortalSimulator::guestPage(const Request&)
{
    // A new guest session with the cookies a Liferay portal sets.
    const QByteArray id = nextId("").toUtf8().toHex().toUpper().left(32);
    m_sessions.insert(id, Session{});
    Response r = Response::html(200,
        "<html><head><script>Liferay.authToken = 'guest" + id.left(6) + "';</script></head><body>Accedi</body></html>");
    r.add("Set-Cookie", "JSESSIONID=" + id + "; Path=/; HttpOnly");
    r.add(
        "Set-Cookie", "COOKIE_SUPPORT=true; Max-Age=31536000; Expires=Tue, 21-Apr-2099 10:23:57 GMT; Path=/; HttpOnly");
    r.add("Set-Cookie",
        "GUEST_LANGUAGE_ID=it_IT; Max-Age=31536000; Expires=Tue, 21-Apr-2099 10:23:57 GMT; Path=/; HttpOnly");
    return r;
}

Response PortalSimulator::loginForm(const Request& request)
{
    if (m_faults.missingLocation)
        return {302, {{"Content-Type", "text/html;charset=UTF-8"}}, {}, 0, false};
    if (m_faults.endlessRedirects)
        return Response::redirect(origin(request) + "/portale/loop0");
    QHash<QString, QString> form;
    for (const auto& [name, value] : decodeForm(request.body))
        form.insert(name, value);
    Session* s = session(request);
    const bool valid = !m_faults.refuseLogin && !m_fiscalCode.isEmpty()
        && form.value(QStringLiteral("_58_login")) == m_fiscalCode && form.value(QStringLiteral("_58_pin")) == m_pin
        && form.value(QStringLiteral("_58_password")) == m_password;
    if (!valid)
        return Response::html(200, "<html><body>Credenziali non valide</body></html>");
    Response r = Response::redirect(origin(request) + "/portale/c/portal/login_done");
    if (!s) {
        const QByteArray id = nextId("").toUtf8().toHex().toUpper().left(32);
        s = &m_sessions[id];
        r.add("Set-Cookie", "JSESSIONID=" + id + "; Path=/; HttpOnly");
    }
    s->loggedIn = true;
    s->pAuth = nextId("pa");
    m_lastPAuth = s->pAuth;
    r.add("Set-Cookie", "ID=" + nextId("id").toUtf8() + "; Path=/; Secure");
    r.add("Set-Cookie", "USER_UUID=\"" + nextId("u").toUtf8() + "=\"; Path=/; HttpOnly");
    r.add("Set-Cookie", "COMPANY_ID=10136; Path=/");
    return r;
}

Response PortalSimulator::loginPage(const Request& request)
{
    Session* s = session(request);
    if (!s || !s->loggedIn)
        return Response::html(200, "<html><body>Accedi</body></html>");
    Response r = Response::html(200,
        "<html><head><script>Liferay.authToken = '" + s->pAuth.toUtf8()
            + "';</script></head><body>Benvenuto</body></html>");
    r.add("Set-Cookie", "cookieutentee0334=" + nextId("c").toUtf8() + "; Path=/");
    r.add("Set-Cookie", "SogeiToken=\"" + nextId("sg").toUtf8() + "\"; Path=/; Secure");
    return r;
}

Response PortalSimulator::loginCheck(const Request& request)
{
    Session* s = session(request);
    if (!m_faults.openLoginCheck && (!s || !s->loggedIn))
        return Response::json(401, R"({"errore":"Utente non autenticato"})");
    return Response::json(200, R"({"utente":"ok"})");
}

Response PortalSimulator::workProfile(const Request& request)
{
    Session* s = session(request);
    if (!s || !s->loggedIn || request.queryValue(QStringLiteral("p_auth")) != s->pAuth)
        return Response::html(403, "<html><body>Richiesta non autorizzata</body></html>");
    for (const auto& [name, value] : decodeForm(request.body)) {
        if (name == QLatin1String("sceltaincarico"))
            m_workProfile = value;
    }
    return Response::html(200, "<html><body>Utenza di lavoro selezionata</body></html>");
}

Response PortalSimulator::serviceTokens(const Request& request)
{
    Session* s = session(request);
    if (!s || !s->loggedIn)
        return Response::json(401, R"({"errore":"Utente non autenticato"})");
    m_lastB2bCookie = nextId("b2b");
    m_lastXToken = nextId("xt");
    m_validTokens.insert(m_lastB2bCookie + QLatin1Char('|') + m_lastXToken);
    Response r = Response::json(200, "{}");
    if (!m_faults.dropTokenHeaders) {
        r.add("x-b2bcookie", m_lastB2bCookie.toUtf8());
        if (!m_faults.dropXToken)
            r.add("x-token", m_lastXToken.toUtf8());
    }
    return r;
}

Response PortalSimulator::service(const Request& request)
{
    Session* s = session(request);
    const QString tokens = QString::fromUtf8(request.header("x-b2bcookie")) + QLatin1Char('|')
        + QString::fromUtf8(request.header("x-token"));
    if (!s || !s->loggedIn || !m_validTokens.contains(tokens))
        return Response::json(401, R"({"errore":"Sessione scaduta o token non valido"})");
    if (m_faults.serviceStatus != 0)
        return Response::json(m_faults.serviceStatus, m_faults.serviceStatus == 500 ? "Internal Server Error" : "{}");
    if (m_faults.malformedJson)
        return Response::json(200, R"({"esito": tr)");

    const QByteArray& path = request.path;
    if (InvoiceArea::handles(path))
        return m_invoices->handle(request);
    if (path == "/ser/api/documenti/v1/doc/documenti/dati/fiscali")
        return Response::json(200, dump(m_fiscalData));
    if (path == "/ser/documenticommercialionline/") {
        const QDate from
            = QDate::fromString(request.queryValue(QStringLiteral("dataDal")), QStringLiteral("MM/dd/yyyy"));
        const QDate to
            = QDate::fromString(request.queryValue(QStringLiteral("dataInvioAl")), QStringLiteral("MM/dd/yyyy"));
        if (from.isValid() && to.isValid() && from.daysTo(to) > 31)
            return Response::html(406, "");
        return Response::html(200, "<html><body>Documenti commerciali online</body></html>");
    }
    if (path == documentsPath && request.method == "POST") {
        Json body;
        try {
            body = Json::parse(request.body.toStdString());
        } catch (const std::exception&) {
            return error(400, QStringLiteral("Documento non leggibile"));
        }
        return body.contains("idtrx") ? voidDocument(request, body) : submit(request, body);
    }
    if (path == documentsPath && request.method == "GET")
        return search(request);
    if (path.startsWith(documentsPath) && request.method == "GET")
        return documentById(QString::fromUtf8(path.mid(qsizetype(strlen(documentsPath)))));
    return Response::json(404, R"({"errore":"Servizio inesistente"})");
}

QString PortalSimulator::validateDocument(const Json& body) const
{
    static const QRegularExpression fixed8(QStringLiteral("^-?\\d+\\.\\d{8}$"));
    static const QRegularExpression fixed2(QStringLiteral("^-?\\d+\\.\\d{2}$"));
    static const QRegularExpression date(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    if (!keysAre(
            body, {"datiTrasmissione", "cedentePrestatore", "documentoCommerciale", "flagIdentificativiModificati"}))
        return QStringLiteral("Struttura del documento non valida");
    if (body["datiTrasmissione"].value("formato", "") != "DCW10")
        return QStringLiteral("Formato non valido");
    if (body["cedentePrestatore"] != m_fiscalData)
        return QStringLiteral("Dati del cedente non corrispondenti");
    const Json& doc = body["documentoCommerciale"];
    std::vector<std::string> keys = documentHead;
    keys.insert(keys.end(), {"vendita", "scontoAbbuono", "importoDetraibileDeducibile"});
    if (!keysAre(doc, keys))
        return QStringLiteral("Struttura del documento commerciale non valida");
    if (!matches(doc["dataOra"], date))
        return QStringLiteral("Data non valida");
    for (const char* key : {"importoTotaleIva", "scontoTotale", "scontoTotaleLordo", "totaleImponibile",
             "ammontareComplessivo", "totaleNonRiscosso", "importoDetraibileDeducibile"}) {
        if (!matches(doc[key], fixed8))
            return QStringLiteral("Importo non valido: ") + QString::fromLatin1(key);
    }
    double total = 0;
    for (const Json& line : doc["elementiContabili"]) {
        if (!keysAre(line, lineKeys))
            return QStringLiteral("Elemento contabile non valido");
        for (const char* key : {"prezzoLordo", "prezzoUnitario", "importoIVA", "imponibile", "totale"}) {
            if (!matches(line[key], fixed8))
                return QStringLiteral("Importo di riga non valido: ") + QString::fromLatin1(key);
        }
        total += amount(line["totale"]);
    }
    if (std::abs(total - amount(doc["ammontareComplessivo"])) > 0.00001)
        return QStringLiteral("Totale non corrispondente alle righe");
    const Json& payments = doc["vendita"];
    if (!payments.is_array() || payments.size() != 6)
        return QStringLiteral("Pagamenti non validi");
    double paid = 0;
    for (const Json& p : payments) {
        if (!matches(p.value("importo", Json()), fixed2))
            return QStringLiteral("Importo di pagamento non valido");
        paid += amount(p["importo"]);
    }
    if (std::abs(paid - amount(doc["ammontareComplessivo"])) > 0.02500001)
        return QStringLiteral("Pagato non corrispondente al totale");
    return {};
}

Response PortalSimulator::submit(const Request&, const Json& body)
{
    const bool refuseThis = m_faults.refuseNextDocuments > 0;
    if (refuseThis)
        --m_faults.refuseNextDocuments;
    if (m_faults.refuseDocument || refuseThis)
        return Response::json(
            200, R"({"esito":false,"errori":[{"codice":"0204","descrizione":"Documento rifiutato"}]})");
    const QString problem = validateDocument(body);
    if (!problem.isEmpty())
        return Response::json(
            200, dump({{"esito", false}, {"errori", {{{"codice", "0100"}, {"descrizione", problem.toStdString()}}}}}));
    StoredDocument& stored = seedDocument(body["documentoCommerciale"], QDateTime::currentDateTime());
    if (m_faults.holdAfterAccept)
        m_holding = true;
    Response answer = Response::json(
        200, dump({{"esito", true}, {"idtrx", stored.idtrx.toStdString()}, {"errori", Json::array()}}));
    answer.delayMs = m_faults.lateAnswerMs;
    return answer;
}

void PortalSimulator::releaseHeldAnswers()
{
    m_holding = false;
    m_held = 0;
    if (m_server)
        m_server->releaseHeld();
}

StoredDocument& PortalSimulator::seedDocument(const Json& documentoCommerciale, const QDateTime& when)
{
    StoredDocument stored;
    stored.idtrx = QString::number(151000000 + (++m_documentCounter));
    stored.numeroProgressivo
        = QStringLiteral("DCW%1/5111-%2").arg(when.date().year()).arg(m_documentCounter, 4, 10, QLatin1Char('0'));
    stored.date = when;
    stored.tipoOperazione = documentoCommerciale.contains("resoAnnullo") ? QStringLiteral("A") : QStringLiteral("V");
    stored.ammontareComplessivo = amount(documentoCommerciale.value("ammontareComplessivo", Json()));
    stored.documentoCommerciale = documentoCommerciale;
    stored.formato = QStringLiteral("DCW10");
    m_documents.append(stored);
    saveDocuments();
    return m_documents.last();
}

Response PortalSimulator::voidDocument(const Request&, const Json& body)
{
    const QString idtrx = QString::fromStdString(body.value("idtrx", std::string()));
    StoredDocument* source = nullptr;
    for (auto& d : m_documents) {
        if (d.idtrx == idtrx && d.tipoOperazione == QLatin1String("V"))
            source = &d;
    }
    if (!source)
        return Response::json(500, "Internal Server Error");
    if (!source->annulli.isEmpty())
        return Response::json(
            200, R"({"esito":false,"errori":[{"codice":"0301","descrizione":"Documento gia' annullato"}]})");
    const Json& doc = body.value("documentoCommerciale", Json::object());
    if (doc.value("numeroProgressivo", std::string()) != source->numeroProgressivo.toStdString())
        return Response::json(
            200, R"({"esito":false,"errori":[{"codice":"0302","descrizione":"Progressivo non corrispondente"}]})");
    const QString sourceNumber = source->numeroProgressivo;
    source->annulli = QStringLiteral("A");
    StoredDocument& stored = seedDocument(doc, QDateTime::currentDateTime());
    stored.annulli = sourceNumber;
    saveDocuments();
    return Response::json(
        200, dump({{"esito", true}, {"idtrx", stored.idtrx.toStdString()}, {"errori", Json::array()}}));
}

Json PortalSimulator::listEntry(const StoredDocument& d) const
{
    Json entry = {{"idtrx", d.idtrx.toStdString()}, {"numeroProgressivo", d.numeroProgressivo.toStdString()},
        {"data", d.date.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString()},
        {"tipoOperazione", d.tipoOperazione.toStdString()}};
    if (!d.annulli.isEmpty())
        entry["annulli"] = d.annulli.toStdString();
    entry["ammontareComplessivo"] = d.ammontareComplessivo;
    return entry;
}

Response PortalSimulator::search(const Request& request)
{
    Json found = Json::array();
    const QString number = request.queryValue(QStringLiteral("numeroProgressivo"));
    if (!number.isEmpty()) {
        for (const auto& d : m_documents) {
            if (d.numeroProgressivo == number)
                found.push_back(listEntry(d));
        }
    } else {
        const QDate from
            = QDate::fromString(request.queryValue(QStringLiteral("dataDal")), QStringLiteral("MM/dd/yyyy"));
        const QDate to
            = QDate::fromString(request.queryValue(QStringLiteral("dataInvioAl")), QStringLiteral("MM/dd/yyyy"));
        if (!from.isValid() || !to.isValid())
            return error(400, QStringLiteral("Intervallo di date non valido"));
        if (from.daysTo(to) > 31)
            return Response::json(406, "");
        for (const auto& d : m_documents) {
            if (d.date.date() >= from && d.date.date() <= to)
                found.push_back(listEntry(d));
        }
    }
    return Response::json(200, dump({{"totalCount", found.size()}, {"elencoRisultati", found}}));
}

Response PortalSimulator::documentById(const QString& idtrx)
{
    if (m_faults.forgetDocuments)
        return Response::json(200, "{}");
    for (const auto& d : m_documents) {
        if (d.idtrx == idtrx) {
            return Response::json(200,
                dump({{"idtrx", d.idtrx.toStdString()},
                    {"datiTrasmissione",
                        {{"numeroProgressivo", d.numeroProgressivo.toStdString()},
                            {"formato", d.formato.toStdString()}}},
                    {"documentoCommerciale", d.documentoCommerciale}}));
        }
    }
    return Response::json(200, "{}");
}

} // namespace PortalSim
