#include "invoice_area.h"

#include "fatturapa_xml.h"
#include "portal_simulator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

#ifndef LIRENZA_PORTAL_SIM_DATA_DIR
#define LIRENZA_PORTAL_SIM_DATA_DIR ""
#endif

namespace PortalSim
{

namespace
{
constexpr const char* lastInvoicePath = "/ser/api/fatture/v1/ul/me/fatture/ultima/";
constexpr const char* conversionPath = "/ser/api/fatture/v1/ul/me/fatture/ultima/conversione/";
constexpr const char* lastNumbersPath = "/ser/api/fatture/v1/ul/me/fatture/numDocumento/ultimeFatture";
constexpr const char* filePrefix = "/cons/cons-services/rs/fatture/file/FPR";
constexpr const char* monitoringPath = "/ser/api/monitoraggio/v1/monitoraggio/fatture/";
constexpr const char* documentsPage = "/ser/documenticommercialionline/";
constexpr const char* archivePage = "/cons/cons-web/";
constexpr const char* monitoringPage = "/ser/monitoraggio-web/";
constexpr int searchLimitDays = 31;
constexpr int pageLimit = 50;

const QRegularExpression& receivedPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^/cons/cons-services/rs/fe/ricevute/dal/(\\d{8})/al/(\\d{8})/ricerca/ricezione$"));
    return re;
}

const QRegularExpression& issuedPattern()
{
    static const QRegularExpression re(QStringLiteral("^/cons/cons-services/rs/fe/emesse/dal/(\\d{8})/al/(\\d{8})$"));
    return re;
}

QByteArray dump(const Json& json)
{
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Response refusal(int status, const char* text)
{
    return Response::json(status, dump({{"errore", text}}));
}

// A timestamp "v": milliseconds, digits only.
bool isTimestamp(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{13}$"));
    return digits.match(value).hasMatch();
}

// The query must hold exactly these names in this order; a null expected
// value means "a timestamp", any other the exact value.
bool queryIs(const Request& request, const QList<QPair<QString, QString>>& expected)
{
    const auto sent = decodeForm(request.query);
    if (sent.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (sent[i].first != expected[i].first)
            return false;
        if (expected[i].second.isNull() ? !isTimestamp(sent[i].second) : sent[i].second != expected[i].second)
            return false;
    }
    // Empty values travel as "name=" (never a bare name).
    return !request.query.split('&').contains(QByteArray());
}

bool refererIs(const Request& request, const char* page)
{
    const QUrl referer(QString::fromUtf8(request.header("referer")));
    return referer.isValid() && referer.path() == QLatin1String(page)
        && referer.host() + QLatin1Char(':') + QString::number(referer.port())
        == QString::fromUtf8(request.header("Host"));
}

// The checks every invoice call shares: referer page and query order.
std::optional<Response> checkCall(const Request& request, const char* page, const QList<QPair<QString, QString>>& query)
{
    if (!refererIs(request, page))
        return refusal(403, "Referer non valido");
    if (!queryIs(request, query))
        return refusal(400, "Parametri della richiesta non validi");
    return std::nullopt;
}

QDate dayMonthYear(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("ddMMyyyy"));
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// What the portal lists of a received sample file: the first names and
// number, the summaries' totals.
Json receivedEntry(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QStringList path;
    QString issuer, client, number;
    double taxable = 0, tax = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.append(reader.name().toString());
            const QString name = path.last();
            const bool leaf = name == QLatin1String("Denominazione") || name == QLatin1String("Numero")
                || name == QLatin1String("ImponibileImporto") || name == QLatin1String("Imposta");
            if (!leaf)
                continue;
            const QString text = reader.readElementText();
            path.removeLast();
            if (name == QLatin1String("Denominazione") && path.contains(QLatin1String("CedentePrestatore"))
                && issuer.isEmpty())
                issuer = text;
            else if (name == QLatin1String("Denominazione") && path.contains(QLatin1String("CessionarioCommittente"))
                && client.isEmpty())
                client = text;
            else if (name == QLatin1String("Numero") && path.contains(QLatin1String("DatiGeneraliDocumento"))
                && number.isEmpty())
                number = text;
            else if (name == QLatin1String("ImponibileImporto"))
                taxable += text.toDouble();
            else if (name == QLatin1String("Imposta"))
                tax += text.toDouble();
        } else if (reader.isEndElement() && !path.isEmpty()) {
            path.removeLast();
        }
    }
    return {{"denominazioneEmittente", issuer.toStdString()}, {"denominazioneCliente", client.toStdString()},
        {"numeroFattura", number.toStdString()}, {"imponibile", twoDecimals(taxable).toStdString()},
        {"imposta", twoDecimals(tax).toStdString()}, {"stato", "Ricevuta"}};
}

const Json& pathIn(const Json& json, std::initializer_list<const char*> keys)
{
    static const Json missing;
    const Json* at = &json;
    for (const char* key : keys) {
        if (at->is_array())
            at = at->empty() ? &missing : &(*at)[0];
        if (!at->is_object() || !at->contains(key))
            return missing;
        at = &(*at)[key];
    }
    return *at;
}

// The transmission number is the portal's to give: the document put lacks
// it and the file carries it right after IdTrasmittente.
Json withProgressivoInvio(Json document, int progressive)
{
    if (!document.contains("FatturaElettronicaHeader") || !document["FatturaElettronicaHeader"].is_object())
        return document;
    Json& header = document["FatturaElettronicaHeader"];
    if (!header.contains("DatiTrasmissione") || !header["DatiTrasmissione"].is_object()
        || header["DatiTrasmissione"].contains("ProgressivoInvio"))
        return document;
    Json rebuilt = Json::object();
    for (const auto& [key, value] : header["DatiTrasmissione"].items()) {
        rebuilt[key] = value;
        if (key == "IdTrasmittente")
            rebuilt["ProgressivoInvio"]
                = QStringLiteral("%1").arg(progressive, 5, 36, QLatin1Char('0')).toUpper().toStdString();
    }
    header["DatiTrasmissione"] = rebuilt;
    return document;
}

QString textAt(const Json& json, std::initializer_list<const char*> keys)
{
    const Json& value = pathIn(json, keys);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Sums of a document's summaries, as the issued list shows them.
QPair<double, double> totals(const Json& document)
{
    double taxable = 0, tax = 0;
    const Json& summaries = pathIn(document, {"FatturaElettronicaBody", "DatiBeniServizi", "DatiRiepilogo"});
    if (summaries.is_array()) {
        for (const Json& s : summaries) {
            taxable += QString::fromStdString(s.value("ImponibileImporto", std::string("0"))).toDouble();
            tax += QString::fromStdString(s.value("Imposta", std::string("0"))).toDouble();
        }
    }
    return {taxable, tax};
}
} // namespace

InvoiceArea::InvoiceArea(Faults& faults)
    : m_faults(faults)
    , m_dataDir(defaultDataDir())
{
}

QString InvoiceArea::defaultDataDir()
{
    const QByteArray fromEnv = qgetenv("LIRENZA_PORTAL_SIM_DATA");
    return fromEnv.isEmpty() ? QString::fromUtf8(LIRENZA_PORTAL_SIM_DATA_DIR) : QString::fromLocal8Bit(fromEnv);
}

QString InvoiceArea::schemaFile() const
{
    return m_dataDir + QStringLiteral("/fatturapa-schema/Schema_VFPR12_v1.2.3.xsd");
}

QStringList InvoiceArea::monitoringStates()
{
    return {QStringLiteral("In elaborazione"), QStringLiteral("Inviata"), QStringLiteral("Consegnata")};
}

bool InvoiceArea::handles(const QByteArray& path)
{
    return path.startsWith(lastInvoicePath) || path == lastNumbersPath || path == monitoringPath
        || path.startsWith("/cons/cons-services/rs/");
}

Response InvoiceArea::handle(const Request& request)
{
    if (m_faults.invoiceStatus != 0)
        return refusal(m_faults.invoiceStatus, "Servizio non disponibile");
    const QByteArray& path = request.path;
    const QByteArray& verb = request.method;
    if (path == lastInvoicePath && verb == "PUT")
        return put(request);
    if (path == conversionPath && verb == "POST")
        return convert(request);
    if (path == conversionPath && verb == "GET")
        return conversionResult(request);
    if (path == lastNumbersPath && verb == "GET")
        return lastNumbers(request);
    if (path == monitoringPath && verb == "GET")
        return monitoring(request);
    if (path.startsWith(filePrefix) && verb == "GET")
        return download(request);
    if (verb == "GET" && receivedPattern().match(QString::fromUtf8(path)).hasMatch())
        return receivedList(request);
    if (verb == "GET" && issuedPattern().match(QString::fromUtf8(path)).hasMatch())
        return issuedList(request);
    return refusal(404, "Servizio inesistente");
}

IssuedInvoice& InvoiceArea::addIssued(const Json& document, const QString& numero, const QDate& date)
{
    IssuedInvoice invoice;
    invoice.idFattura = QString::number(date.year()) + QStringLiteral("%1").arg(++m_counter, 6, 10, QLatin1Char('0'));
    invoice.numero = numero;
    invoice.date = date;
    invoice.putAt = QDateTime::currentDateTime();
    invoice.document = document;
    m_issued.append(invoice);
    return m_issued.last();
}

Response InvoiceArea::put(const Request& request)
{
    if (auto refused = checkCall(request, documentsPage, {{QStringLiteral("v"), QString()}}))
        return *refused;
    if (!request.header("Content-Type").startsWith("application/json"))
        return refusal(415, "Content-Type non supportato");
    if (m_faults.putStatus != 0)
        return refusal(m_faults.putStatus, "Fattura non accettata");
    const Json document = Json::parse(request.body.toStdString(), nullptr, false);
    if (!document.is_object())
        return refusal(400, "Documento non leggibile");
    const QString numero
        = textAt(document, {"FatturaElettronicaBody", "DatiGenerali", "DatiGeneraliDocumento", "Numero"});
    QDate date = QDate::fromString(
        textAt(document, {"FatturaElettronicaBody", "DatiGenerali", "DatiGeneraliDocumento", "Data"}), Qt::ISODate);
    if (!date.isValid())
        date = QDate::currentDate();
    IssuedInvoice& invoice = addIssued(document, numero, date);
    // The real portal accepts first and checks later: an invalid file is
    // only recorded here, for tests to see.
    invoice.xml = fatturaPaXml(withProgressivoInvio(document, m_counter));
    const XmlValidation check = validateFatturaPa(invoice.xml, schemaFile());
    invoice.valid = check.valid;
    invoice.validationErrors = check.errors;
    // Kept at once; its answer may come too late for the client.
    Response answer = Response::json(200, dump({{"esito", true}, {"idFattura", invoice.idFattura.toStdString()}}));
    answer.delayMs = m_faults.lateAnswerMs;
    return answer;
}

Response InvoiceArea::convert(const Request& request)
{
    if (auto refused = checkCall(request, documentsPage, {{QStringLiteral("v"), QString()}}))
        return *refused;
    if (request.body.trimmed() != "FPR12")
        return refusal(400, "Formato di conversione non valido");
    if (m_faults.failConversion)
        return Response::json(500, "Internal Server Error");
    auto pending = std::find_if(m_issued.rbegin(), m_issued.rend(),
        [](const IssuedInvoice& i) { return !i.document.is_null() && !i.converted; });
    if (pending == m_issued.rend())
        return refusal(404, "Nessuna fattura da convertire");
    pending->converted = true;
    return Response::json(200, dump({{"esito", true}, {"formato", "FPR12"}}));
}

Response InvoiceArea::conversionResult(const Request& request)
{
    if (auto refused = checkCall(request, archivePage, {{QStringLiteral("v"), QString()}}))
        return *refused;
    if (m_faults.failConversionResult)
        return Response::json(500, "Internal Server Error");
    auto last = std::find_if(m_issued.rbegin(), m_issued.rend(), [](const IssuedInvoice& i) { return i.converted; });
    if (last == m_issued.rend())
        return refusal(404, "Nessuna conversione eseguita");
    return Response::json(200,
        dump({{"idFattura", last->idFattura.toStdString()}, {"formato", "FPR12"},
            {"nomeFile", ("IT" + last->idFattura + ".xml").toStdString()}}));
}

Response InvoiceArea::lastNumbers(const Request& request)
{
    if (auto refused = checkCall(request, documentsPage,
            {{QStringLiteral("v"), QString()}, {QStringLiteral("tipoDocumento"), QStringLiteral("B2B")}}))
        return *refused;
    if (m_faults.numberListStatus != 0)
        return refusal(m_faults.numberListStatus, "Lista non disponibile");
    // Only invoices put through the service count; the newest first, less
    // the ones the lag hides.
    QList<const IssuedInvoice*> put;
    for (const auto& i : m_issued) {
        if (!i.document.is_null())
            put.append(&i);
    }
    const qsizetype shown = std::max<qsizetype>(0, put.size() - m_faults.numberListLag);
    Json out = Json::array();
    for (qsizetype i = shown - 1; i >= 0; --i) {
        out.push_back({{"tipoDocumento", "FA"},
            {"numeroDocumento",
                (put[i]->numero + QLatin1Char('/') + QString::number(put[i]->date.year())).toStdString()}});
    }
    for (const Json& seeded : m_seededNumbers)
        out.push_back(seeded);
    return Response::json(200, dump(out));
}

Response InvoiceArea::searchIn(
    const Request& request, const QRegularExpression& pattern, const std::function<Json(QDate, QDate)>& list)
{
    if (auto refused = checkCall(request, archivePage, {{QStringLiteral("v"), QString()}}))
        return *refused;
    const auto match = pattern.match(QString::fromUtf8(request.path));
    const QDate from = dayMonthYear(match.captured(1));
    const QDate to = dayMonthYear(match.captured(2));
    if (!from.isValid() || !to.isValid() || to < from)
        return refusal(400, "Intervallo di date non valido");
    if (m_faults.refuseSearchRange || from.daysTo(to) > searchLimitDays)
        return Response::json(406, "");
    return Response::json(200, dump({{"fatture", list(from, to)}}));
}

Response InvoiceArea::receivedList(const Request& request)
{
    return searchIn(request, receivedPattern(), [this](QDate from, QDate to) {
        Json list = Json::array();
        for (const auto& r : m_received) {
            if (r.date >= from && r.date <= to)
                list.push_back(r.entry);
        }
        return list;
    });
}

Json InvoiceArea::issuedEntry(const IssuedInvoice& invoice) const
{
    const auto [taxable, tax] = totals(invoice.document);
    QString client = textAt(invoice.document,
        {"FatturaElettronicaHeader", "CessionarioCommittente", "DatiAnagrafici", "Anagrafica", "Denominazione"});
    if (invoice.document.is_null())
        client = QStringLiteral("Cliente %1").arg(invoice.numero);
    Json entry{{"denominazioneEmittente", m_sellerName.toStdString()}, {"denominazioneCliente", client.toStdString()},
        {"numeroFattura", invoice.numero.toStdString()},
        {"dataFattura", invoice.date.toString(Qt::ISODate).toStdString()},
        {"imponibile", twoDecimals(taxable).toStdString()}, {"imposta", twoDecimals(tax).toStdString()},
        {"idFattura", invoice.idFattura.toStdString()},
        {"stato", monitoringStates().value(invoice.stateIndex).toStdString()}, {"clienteFornitore", "C"},
        {"dataConsegna", ""}};
    // A seeded invoice has only its file: the amounts come from there.
    if (invoice.document.is_null() && !invoice.xml.isEmpty()) {
        const Json fromFile = receivedEntry(invoice.xml);
        entry["imponibile"] = fromFile.value("imponibile", Json("0.00"));
        entry["imposta"] = fromFile.value("imposta", Json("0.00"));
    }
    return entry;
}

Response InvoiceArea::issuedList(const Request& request)
{
    return searchIn(request, issuedPattern(), [this](QDate from, QDate to) {
        Json list = Json::array();
        for (const auto& i : m_issued) {
            if (i.date >= from && i.date <= to)
                list.push_back(issuedEntry(i));
        }
        return list;
    });
}

Response InvoiceArea::download(const Request& request)
{
    if (auto refused = checkCall(request, documentsPage,
            {{QStringLiteral("v"), QString()}, {QStringLiteral("download"), QStringLiteral("0")},
                {QStringLiteral("tipoFile"), QStringLiteral("FILE_FATTURA")}}))
        return *refused;
    // The id is one path segment, percent-encoded by the client.
    const QString id
        = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path.mid(qsizetype(strlen(filePrefix)))));
    QByteArray xml;
    for (const auto& i : m_issued) {
        if (i.idFattura == id)
            xml = i.xml;
    }
    for (const auto& r : m_received) {
        if (r.idFattura == id)
            xml = r.xml;
    }
    if (xml.isEmpty())
        return refusal(404, "File non trovato");
    return {200, {{"Content-Type", "application/xml"}}, xml, 0, false};
}

Response InvoiceArea::monitoring(const Request& request)
{
    const QString empty = QLatin1String("");
    if (auto refused = checkCall(request, monitoringPage,
            {{QStringLiteral("v"), QString()}, {QStringLiteral("formato"), QStringLiteral("0")},
                {QStringLiteral("idFiscCedente"), empty}, {QStringLiteral("idFiscDestinatario"), empty},
                {QStringLiteral("idFiscEmittente"), empty}, {QStringLiteral("idFiscTrasmittente"), empty},
                {QStringLiteral("idSdi"), empty}, {QStringLiteral("perPage"), QString::number(pageLimit)},
                {QStringLiteral("start"), QStringLiteral("1")}, {QStringLiteral("statoFattura"), empty},
                {QStringLiteral("statoFile"), empty}, {QStringLiteral("tipoFattura"), QStringLiteral("TRASMESSA")}}))
        return *refused;
    // The monitoring pages are served to a newer browser than the rest.
    if (!request.header("User-Agent").contains("Windows NT 10.0"))
        return refusal(403, "Browser non supportato");
    Json list = Json::array();
    // Newest first, one page.
    for (auto it = m_issued.rbegin(); it != m_issued.rend() && qsizetype(list.size()) < pageLimit; ++it) {
        list.push_back({{"idSdi", QString::number(900000 + it->idFattura.right(6).toInt()).toStdString()},
            {"idFattura", it->idFattura.toStdString()}, {"numeroFattura", it->numero.toStdString()},
            {"dataFattura", it->date.toString(Qt::ISODate).toStdString()},
            {"stato", monitoringStates().value(it->stateIndex).toStdString()}});
    }
    return Response::json(200, dump({{"totaleRisultati", m_issued.size()}, {"elencoRisultati", list}}));
}

QString InvoiceArea::seedReceived(int n, const QDate& first)
{
    const QDir samples(m_dataDir + QStringLiteral("/fatturapa"));
    const QStringList files = samples.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return QStringLiteral("no sample invoices in ") + samples.path();
    for (int i = 0; i < n; ++i) {
        QFile file(samples.filePath(files[i % files.size()]));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + file.fileName();
        addReceived(file.readAll(), first.addDays(i));
    }
    return {};
}

QString InvoiceArea::addReceived(const QByteArray& xml, const QDate& date)
{
    ReceivedInvoice r;
    r.idFattura = QStringLiteral("R%1").arg(++m_counter, 6, 10, QLatin1Char('0'));
    r.date = date;
    r.xml = xml;
    r.entry = receivedEntry(r.xml);
    r.entry["idFattura"] = r.idFattura.toStdString();
    r.entry["dataFattura"] = r.date.toString(Qt::ISODate).toStdString();
    // Keys in the order of the invoice record.
    Json ordered;
    for (const char* key : {"idFattura", "denominazioneEmittente", "denominazioneCliente", "numeroFattura",
             "dataFattura", "imponibile", "imposta", "stato"})
        ordered[key] = r.entry.value(key, Json(""));
    r.entry = ordered;
    m_received.append(r);
    return r.idFattura;
}

QByteArray InvoiceArea::makeFile(const FileRecipe& recipe, QString* problem) const
{
    QFile sample(m_dataDir + QStringLiteral("/fatturapa/") + recipe.sample);
    if (recipe.sample.contains(QLatin1Char('/')) || !sample.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("no sample invoice ") + sample.fileName();
        return {};
    }
    QByteArray xml = sample.readAll();
    const QByteArray endTag = "</FatturaElettronicaBody>";
    const qsizetype from = xml.indexOf("<FatturaElettronicaBody>");
    const qsizetype to = xml.indexOf(endTag) + endTag.size();
    if (recipe.bodies > 1 && from >= 0 && to > from) {
        // Further bodies of a lot: the first one again, each numbered after it.
        const QByteArray body = xml.mid(from, to - from);
        QByteArray more;
        for (int i = 2; i <= recipe.bodies; ++i) {
            QByteArray copy = body;
            const qsizetype at = copy.indexOf("<Numero>");
            const qsizetype end = copy.indexOf("</Numero>", at);
            if (at >= 0 && end > at)
                copy.insert(end, "-" + QByteArray::number(i));
            more += "\n  " + copy;
        }
        xml.insert(to, more);
    }
    if (recipe.signedFile) {
        // The start of a CMS SignedData envelope, as a signed file begins.
        xml.prepend(QByteArray("\x30\x82\x1f\x40\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02", 15));
    }
    return xml;
}

QString InvoiceArea::seedIssued(const QString& numero, const QDate& date, const QByteArray& xml)
{
    IssuedInvoice& seeded = addIssued(Json(), numero, date);
    seeded.xml = xml;
    seeded.valid = !xml.isEmpty();
    return seeded.idFattura;
}

void InvoiceArea::seedTransmitted(int n, const QDate& when)
{
    QFile sample(m_dataDir + QStringLiteral("/fatturapa/IT01234567890_FPR01.xml"));
    const QByteArray xml = sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
    for (int i = 0; i < n; ++i) {
        IssuedInvoice& seeded = addIssued(Json(), QStringLiteral("S%1").arg(m_counter + 1), when);
        seeded.xml = xml;
        seeded.valid = !xml.isEmpty();
    }
}

void InvoiceArea::advanceStates()
{
    const int last = int(monitoringStates().size()) - 1;
    for (auto& i : m_issued)
        i.stateIndex = std::min(i.stateIndex + 1, last);
}

Json InvoiceArea::state() const
{
    Json put = Json::array();
    for (const auto& i : m_issued) {
        if (i.document.is_null())
            continue;
        Json errors = Json::array();
        for (const QString& e : i.validationErrors)
            errors.push_back(e.toStdString());
        put.push_back({{"idFattura", i.idFattura.toStdString()}, {"numero", i.numero.toStdString()},
            {"document", i.document}, {"xml", i.xml.toStdString()}, {"valid", i.valid}, {"errors", errors},
            {"converted", i.converted}, {"stato", monitoringStates().value(i.stateIndex).toStdString()}});
    }
    return {{"put", put}, {"transmitted", m_issued.size()}, {"received", m_received.size()},
        {"seededNumbers", m_seededNumbers}, {"schema", schemaFile().toStdString()}};
}

} // namespace PortalSim
