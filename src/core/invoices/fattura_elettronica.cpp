#include "fattura_elettronica.h"

#include "common/app_error.h"
#include "common/fixed.h"
#include "portal/json_payload.h"

#include <QHash>

using Json = nlohmann::ordered_json;

namespace
{
// Maximum lengths of the FatturaPA fields written here.
constexpr int kName80 = 80;
constexpr int kName60 = 60;
constexpr int kAddress = 60;
constexpr int kCivic = 8;
constexpr int kCap = 5;
constexpr int kProvince = 2;
constexpr int kCountry = 2;
constexpr int kIdCode = 28;
constexpr int kFiscalCode = 16;
constexpr int kRecipientCode = 7;
constexpr int kPec = 256;
constexpr int kDescription = 1000;

Json field(const QString& text, int maxLength)
{
    return latin1Field(text, maxLength).toStdString();
}

struct Summary {
    QString rate;
    QString nature;
    double taxable = 0;
    double tax = 0;
};
} // namespace

QString fatturaPaNature(const QString& natureCode)
{
    static const QHash<QString, QString> natures{{QStringLiteral("N1"), QStringLiteral("N1")},
        {QStringLiteral("N2"), QStringLiteral("N2.2")}, {QStringLiteral("N3"), QStringLiteral("N3.6")},
        {QStringLiteral("N4"), QStringLiteral("N4")}, {QStringLiteral("N5"), QStringLiteral("N5")}};
    return natures.value(natureCode);
}

QString latin1Field(const QString& text, int maxLength)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x2032:
            out += QLatin1Char('\'');
            break;
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2033:
            out += QLatin1Char('"');
            break;
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
            out += QLatin1Char('-');
            break;
        case 0x2026:
            out += QStringLiteral("...");
            break;
        case 0x20AC:
            out += QStringLiteral("EUR");
            break;
        case 0x00A0:
        case 0x2007:
        case 0x202F:
            out += QLatin1Char(' ');
            break;
        default:
            if (c.isSurrogate()) {
                // Both halves of a pair become one "?".
                if (c.isHighSurrogate())
                    out += QLatin1Char('?');
            } else {
                out += c.unicode() <= 0xFF ? c : QLatin1Char('?');
            }
        }
    }
    return out.left(maxLength);
}

Json buildFatturaElettronica(const CedentePrestatore& seller, const Client& client, const InvoiceCart& cart,
    const QHash<QString, QString>& vatCodes, const QString& number, const QDate& date)
{
    const auto& ids = seller.identificativiFiscali;
    const auto& other = seller.altriDatiIdentificativi;

    Json lines = Json::array();
    QList<Summary> summaries;
    double taxableTotal = 0;
    double taxTotal = 0;
    int lineNumber = 1;
    for (const auto& [name, prices] : cart) {
        const auto code = vatCodes.constFind(name);
        const VatClass vat
            = classifyVatCode(code == vatCodes.constEnd() ? std::nullopt : std::optional<QString>(*code));
        QString nature;
        if (!vat.nature.isEmpty()) {
            nature = fatturaPaNature(vat.nature);
            if (nature.isEmpty())
                throw AppError(QStringLiteral("L'articolo \"%1\" ha il codice IVA \"%2\", che non ha una natura valida "
                                              "nella fattura elettronica: cambiare il codice IVA dell'articolo.")
                                   .arg(name, code->trimmed()));
        }
        const QString rateText = toFixed(vat.rate, 2);
        auto summary = std::find_if(summaries.begin(), summaries.end(),
            [&](const Summary& s) { return s.rate == rateText && s.nature == nature; });
        if (summary == summaries.end()) {
            summaries.append({rateText, nature});
            summary = summaries.end() - 1;
        }
        for (const double price : prices) {
            const double taxable = price / (vat.rate / 100 + 1);
            const double tax = price - taxable;
            taxableTotal += taxable;
            taxTotal += tax;
            summary->taxable += taxable;
            summary->tax += tax;
            Json line{{"NumeroLinea", lineNumber++}, {"Descrizione", field(name, kDescription)}, {"Quantita", "1.00"},
                {"PrezzoUnitario", toFixed(taxable, 2).toStdString()},
                {"PrezzoTotale", toFixed(taxable, 2).toStdString()}, {"AliquotaIVA", rateText.toStdString()}};
            if (!nature.isEmpty())
                line["Natura"] = nature.toStdString();
            lines.push_back(std::move(line));
        }
    }
    Json riepilogo = Json::array();
    for (const auto& s : summaries) {
        Json entry{{"AliquotaIVA", s.rate.toStdString()}};
        if (!s.nature.isEmpty())
            entry["Natura"] = s.nature.toStdString();
        entry["ImponibileImporto"] = toFixed(s.taxable, 2).toStdString();
        entry["Imposta"] = toFixed(s.tax, 2).toStdString();
        riepilogo.push_back(std::move(entry));
    }

    // A company sells under its name; a person under name and surname.
    Json sellerName = Json::object();
    if (!other.denominazione.trimmed().isEmpty()) {
        sellerName["Denominazione"] = field(other.denominazione, kName80);
    } else {
        sellerName["Nome"] = field(other.nome, kName60);
        sellerName["Cognome"] = field(other.cognome, kName60);
    }

    const QString recipientCode = client.codiceDestinatario.value_or(QString()).trimmed();
    const QString pec = client.pecDestinatario.value_or(QString()).trimmed();
    Json buyerIds = Json::object();
    if (!client.partitaIva.value_or(QString()).trimmed().isEmpty())
        buyerIds["IdFiscaleIVA"] = Json{{"IdPaese", "IT"}, {"IdCodice", field(*client.partitaIva, kIdCode)}};
    if (client.datiAnagrafici && !client.datiAnagrafici->codiceFiscale.trimmed().isEmpty())
        buyerIds["CodiceFiscale"] = field(client.datiAnagrafici->codiceFiscale.trimmed(), kFiscalCode);
    buyerIds["Anagrafica"] = Json{{"Denominazione", field(client.displayName(), kName80)}};

    // Keys in the schema's order; the optional NumeroCivico and Provincia
    // only when known (the schema refuses them empty).
    const Sede sede = client.sede.value_or(Sede{});
    Json buyerAddress{{"Indirizzo", field(sede.indirizzo, kAddress)}, {"CAP", field(sede.cap, kCap)},
        {"Comune", field(sede.comune, kAddress)}};
    if (!sede.provincia.trimmed().isEmpty())
        buyerAddress["Provincia"] = field(sede.provincia.trimmed(), kProvince);
    // The registry form writes every field, so a blank one means unknown.
    buyerAddress["Nazione"] = sede.nazione.trimmed().isEmpty() ? Json("IT") : field(sede.nazione.trimmed(), kCountry);

    Json sellerAddress{{"Indirizzo", field(other.indirizzo, kAddress)}};
    if (!other.numeroCivico.trimmed().isEmpty())
        sellerAddress["NumeroCivico"] = field(other.numeroCivico.trimmed(), kCivic);
    sellerAddress["CAP"] = field(other.cap, kCap);
    sellerAddress["Comune"] = field(other.comune, kAddress);
    if (!other.provincia.trimmed().isEmpty())
        sellerAddress["Provincia"] = field(other.provincia.trimmed(), kProvince);
    sellerAddress["Nazione"] = field(other.nazione, kCountry);

    Json header{
        {"DatiTrasmissione",
            {{"IdTrasmittente",
                 {{"IdPaese", field(ids.codicePaese, kCountry)}, {"IdCodice", field(ids.codiceFiscale, kIdCode)}}},
                {"FormatoTrasmissione", "FPR12"},
                {"CodiceDestinatario",
                    recipientCode.isEmpty() ? Json("0000000") : field(recipientCode, kRecipientCode)},
                {"PECDestinatario", pec.isEmpty() ? Json(nullptr) : field(pec, kPec)}}},
        {"CedentePrestatore",
            {{"DatiAnagrafici",
                 {{"IdFiscaleIVA", {{"IdPaese", "IT"}, {"IdCodice", field(ids.partitaIva, kIdCode)}}},
                     {"CodiceFiscale", field(ids.codiceFiscale, kFiscalCode)}, {"Anagrafica", sellerName},
                     {"RegimeFiscale", "RF01"}}},
                {"Sede", sellerAddress}}},
        {"CessionarioCommittente", {{"DatiAnagrafici", buyerIds}, {"Sede", buyerAddress}}},
    };
    Json body{
        {"DatiGenerali",
            {{"DatiGeneraliDocumento",
                {{"TipoDocumento", "TD01"}, {"Divisa", "EUR"},
                    {"Data", date.toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
                    {"Numero", number.toStdString()},
                    {"ImportoTotaleDocumento", toFixed(taxableTotal + taxTotal, 2).toStdString()}}}}},
        {"DatiBeniServizi", {{"DettaglioLinee", std::move(lines)}, {"DatiRiepilogo", std::move(riepilogo)}}},
    };
    Json document = Json::object();
    document["FatturaElettronicaHeader"] = std::move(header);
    document["FatturaElettronicaBody"] = Json::array({std::move(body)});
    return document;
}

namespace
{
// The integer before "/" and the year after it (0 when the text has none).
std::optional<std::pair<int, int>> numberAndYear(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    bool ok = false;
    const int number = (slash < 0 ? trimmed : trimmed.left(slash)).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    int year = 0;
    if (slash >= 0) {
        year = trimmed.mid(slash + 1).trimmed().left(4).toInt(&ok);
        if (!ok)
            year = 0;
    }
    return std::make_pair(number, year);
}
} // namespace

int nextFatturaNumber(const Json& portalList, const QList<Fattura>& local, int year)
{
    if (!portalList.is_array())
        throw AppError(QStringLiteral("La lista delle ultime fatture del portale non è una lista"));
    int highest = 0;
    for (const auto& element : portalList) {
        if (!element.is_object() || element.value("tipoDocumento", Json()) != "FA")
            continue;
        const auto raw = element.value("numeroDocumento", Json());
        const QString text
            = raw.is_string() ? QString::fromStdString(raw.get<std::string>()) : QString::fromStdString(raw.dump());
        const auto parsed = numberAndYear(text);
        if (!parsed)
            throw AppError(QStringLiteral("Numero di fattura non valido nella lista del portale: ") + text);
        // A number without its year counts as this year's: better a gap than a repeat.
        if (parsed->second == 0 || parsed->second == year)
            highest = std::max(highest, parsed->first);
    }
    for (const auto& fattura : local) {
        if (!fattura.dataFattura.startsWith(QString::number(year)))
            continue;
        if (const auto parsed = numberAndYear(fattura.numeroFattura))
            highest = std::max(highest, parsed->first);
    }
    return highest + 1;
}

namespace
{
QString jsonText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}
} // namespace

int highestIssuedNumber(const Json& issued, int year)
{
    int highest = 0;
    if (!issued.is_array())
        return highest;
    for (const auto& entry : issued) {
        if (!entry.is_object() || !jsonText(entry.value("dataFattura", Json())).startsWith(QString::number(year)))
            continue;
        if (const auto parsed = numberAndYear(jsonText(entry.value("numeroFattura", Json()))))
            highest = std::max(highest, parsed->first);
    }
    return highest;
}

bool portalHoldsFattura(const Json& lastNumbers, const Json& issued, const Fattura& fattura)
{
    const auto own = numberAndYear(fattura.numeroFattura);
    const int year = fattura.dataFattura.left(4).toInt();
    if (!own)
        return false;
    for (const auto& element : lastNumbers.is_array() ? lastNumbers : Json::array()) {
        if (!element.is_object() || element.value("tipoDocumento", Json()) != "FA")
            continue;
        const auto listed = numberAndYear(jsonText(element.value("numeroDocumento", Json())));
        if (listed && listed->first == own->first && (listed->second == 0 || listed->second == year))
            return true;
    }
    for (const auto& entry : issued.is_array() ? issued : Json::array()) {
        if (!entry.is_object())
            continue;
        const auto number = numberAndYear(jsonText(entry.value("numeroFattura", Json())));
        if (number && number->first == own->first
            && jsonText(entry.value("dataFattura", Json())).startsWith(QString::number(year)))
            return true;
    }
    return false;
}
