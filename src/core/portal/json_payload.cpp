#include "json_payload.h"

#include "answer_json.h"
#include "common/app_error.h"
#include "common/fixed.h"

#include <stdexcept>

namespace
{
std::string s(const QString& text)
{
    return text.toStdString();
}

// A text value; absent or null reads as the fallback, other types fail
// with the JSON reader's type error.
QString textOf(const OrderedJson& object, const char* key, const QString& fallback = QString())
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

bool boolOf(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    return it->get<bool>();
}

QStringList textsOf(const OrderedJson& object, const char* key)
{
    QStringList out;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return out;
    for (const auto& item : it->get<std::vector<std::string>>())
        out.append(QString::fromStdString(item));
    return out;
}

// The object under key; a missing key or another type is a type error.
const OrderedJson& objectOf(const OrderedJson& object, const char* key)
{
    const OrderedJson& value = object.at(key);
    if (!value.is_object())
        throw OrderedJson::type_error::create(
            302, std::string("type must be object, but is ") + value.type_name(), &value);
    return value;
}

OrderedJson texts(const QStringList& list)
{
    OrderedJson array = OrderedJson::array();
    for (const QString& item : list)
        array.push_back(s(item));
    return array;
}

const QString zero8 = QStringLiteral("0.00000000");
const QString zero2 = QStringLiteral("0.00");
} // namespace

OrderedJson DatiTrasmissione::toJson() const
{
    return {{"formato", s(formato)}};
}

IdentificativiFiscali IdentificativiFiscali::fromJson(const OrderedJson& json)
{
    IdentificativiFiscali out;
    out.codicePaese = textOf(json, "codicePaese");
    out.partitaIva = textOf(json, "partitaIva");
    out.codiceFiscale = textOf(json, "codiceFiscale");
    return out;
}

OrderedJson IdentificativiFiscali::toJson() const
{
    return {{"codicePaese", s(codicePaese)}, {"partitaIva", s(partitaIva)}, {"codiceFiscale", s(codiceFiscale)}};
}

AltriDatiIdentificativi AltriDatiIdentificativi::fromJson(const OrderedJson& json)
{
    AltriDatiIdentificativi out;
    out.denominazione = textOf(json, "denominazione");
    out.nome = textOf(json, "nome");
    out.cognome = textOf(json, "cognome");
    out.indirizzo = textOf(json, "indirizzo");
    out.numeroCivico = textOf(json, "numeroCivico");
    out.cap = textOf(json, "cap");
    out.comune = textOf(json, "comune");
    out.provincia = textOf(json, "provincia");
    out.nazione = textOf(json, "nazione", QStringLiteral("IT"));
    out.modificati = boolOf(json, "modificati");
    out.defAliquotaIVA = textOf(json, "defAliquotaIVA");
    out.nuovoUtente = boolOf(json, "nuovoUtente");
    return out;
}

OrderedJson AltriDatiIdentificativi::toJson() const
{
    return {
        {"denominazione", s(denominazione)},
        {"nome", s(nome)},
        {"cognome", s(cognome)},
        {"indirizzo", s(indirizzo)},
        {"numeroCivico", s(numeroCivico)},
        {"cap", s(cap)},
        {"comune", s(comune)},
        {"provincia", s(provincia)},
        {"nazione", s(nazione)},
        {"modificati", modificati},
        {"defAliquotaIVA", s(defAliquotaIVA)},
        {"nuovoUtente", nuovoUtente},
    };
}

CedentePrestatore CedentePrestatore::fromJson(const OrderedJson& json)
{
    CedentePrestatore out;
    out.identificativiFiscali = IdentificativiFiscali::fromJson(objectOf(json, "identificativiFiscali"));
    out.altriDatiIdentificativi = AltriDatiIdentificativi::fromJson(objectOf(json, "altriDatiIdentificativi"));
    out.multiAttivita = textsOf(json, "multiAttivita");
    out.multiSede = textsOf(json, "multiSede");
    return out;
}

OrderedJson CedentePrestatore::toJson() const
{
    return {
        {"identificativiFiscali", identificativiFiscali.toJson()},
        {"altriDatiIdentificativi", altriDatiIdentificativi.toJson()},
        {"multiAttivita", texts(multiAttivita)},
        {"multiSede", texts(multiSede)},
    };
}

OrderedJson ElementoContabile::toJson() const
{
    return {
        {"idElementoContabile", s(idElementoContabile)},
        {"resiPregressi", s(resiPregressi)},
        {"reso", s(reso)},
        {"quantita", s(quantita)},
        {"descrizioneProdotto", s(descrizioneProdotto)},
        {"prezzoLordo", s(prezzoLordo)},
        {"prezzoUnitario", s(prezzoUnitario)},
        {"scontoUnitario", s(scontoUnitario)},
        {"scontoLordo", s(scontoLordo)},
        {"aliquotaIVA", s(aliquotaIVA)},
        {"importoIVA", s(importoIVA)},
        {"imponibile", s(imponibile)},
        {"imponibileNetto", s(imponibileNetto)},
        {"totale", s(totale)},
        {"omaggio", s(omaggio)},
    };
}

OrderedJson Vendita::toJson() const
{
    OrderedJson out = {{"tipo", s(tipo)}, {"importo", s(importo)}};
    if (m_writesNumero)
        out["numero"] = s(numero);
    return out;
}

OrderedJson MultiAttivita::toJson() const
{
    return {{"codiceAttivita", s(codiceAttivita)}, {"descAttivita", s(descAttivita)}};
}

OrderedJson DocumentoCommercialeBase::headJson() const
{
    OrderedJson lines = OrderedJson::array();
    for (const auto& line : elementiContabili)
        lines.push_back(line.toJson());
    return {
        {"cfCessionarioCommittente", s(cfCessionarioCommittente)},
        {"flagDocCommPerRegalo", flagDocCommPerRegalo},
        {"progressivoCollegato", s(progressivoCollegato)},
        {"dataOra", s(dataOra)},
        {"multiAttivita", multiAttivita.toJson()},
        {"importoTotaleIva", s(importoTotaleIva)},
        {"scontoTotale", s(scontoTotale)},
        {"scontoTotaleLordo", s(scontoTotaleLordo)},
        {"totaleImponibile", s(totaleImponibile)},
        {"ammontareComplessivo", s(ammontareComplessivo)},
        {"totaleNonRiscosso", s(totaleNonRiscosso)},
        {"elementiContabili", lines},
    };
}

OrderedJson DocumentoCommerciale::toJson() const
{
    OrderedJson out = headJson();
    OrderedJson payments = OrderedJson::array();
    for (const auto& payment : vendita)
        payments.push_back(payment.toJson());
    out["vendita"] = payments;
    out["scontoAbbuono"] = s(scontoAbbuono);
    out["importoDetraibileDeducibile"] = s(importoDetraibileDeducibile);
    return out;
}

OrderedJson JsonPayload::toJson() const
{
    return {
        {"datiTrasmissione", datiTrasmissione.toJson()},
        {"cedentePrestatore", cedentePrestatore.toJson()},
        {"documentoCommerciale", documentoCommerciale.toJson()},
        {"flagIdentificativiModificati", flagIdentificativiModificati},
    };
}

OrderedJson ResoAnnullo::toJson() const
{
    return {{"tipologia", s(tipologia)}, {"dataOra", s(dataOra)}, {"progressivo", s(progressivo)}};
}

OrderedJson DocumentoCommercialeAnnullo::toJson() const
{
    OrderedJson out = headJson();
    out["resoAnnullo"] = resoAnnullo.toJson();
    out["scontoAbbuono"] = s(scontoAbbuono);
    out["importoDetraibileDeducibile"] = s(importoDetraibileDeducibile);
    out["numeroProgressivo"] = s(numeroProgressivo);
    return out;
}

OrderedJson JsonPayloadAnnullo::toJson() const
{
    return {
        {"datiTrasmissione", datiTrasmissione.toJson()},
        {"cedentePrestatore", cedentePrestatore.toJson()},
        {"documentoCommerciale", documentoCommerciale.toJson()},
        {"flagIdentificativiModificati", flagIdentificativiModificati},
        {"idtrx", s(idtrx)},
    };
}

const QStringList& PaymentCodes::all()
{
    static const QStringList codes = {QStringLiteral("PC"), QStringLiteral("PE"), QStringLiteral("TR"),
        QStringLiteral("NR_EF"), QStringLiteral("NR_PS"), QStringLiteral("NR_CS")};
    return codes;
}

QByteArray compactJson(const OrderedJson& json)
{
    return QByteArray::fromStdString(json.dump(-1, ' ', false, OrderedJson::error_handler_t::strict));
}

namespace
{
// The portal answered the fiscal data with an empty object.
class EmptySellerAnswer : public std::invalid_argument, public ForeignFailure
{
public:
    EmptySellerAnswer()
        : std::invalid_argument("Decoded JSON is empty")
        , ForeignFailure(FailureOrigin::UnreadableAnswer)
    {
    }
};
} // namespace

CedentePrestatore readSeller(const QString& fiscalDataText)
{
    const OrderedJson decoded = parseAnswerJson(fiscalDataText);
    if (decoded.is_object() && decoded.empty())
        throw EmptySellerAnswer();
    return CedentePrestatore::fromJson(decoded);
}

JsonPayload buildJsonPayload(const CedentePrestatore& seller, const CartBucket& bucket, const VatCodes& vatCodes,
    const QString& paymentCode, const QString& lotteryCode, const QDate& today)
{
    if (!PaymentCodes::all().contains(paymentCode))
        throw std::invalid_argument(("Invalid payment method: " + paymentCode).toStdString());

    static const QStringList natureCodes = {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3"),
        QStringLiteral("N4"), QStringLiteral("N5"), QStringLiteral("N6")};
    DocumentoCommerciale document;
    double grossSum = 0;
    double netSum = 0;
    double vatSum = 0;
    for (const auto& [name, prices] : bucket) {
        QString code = vatCodes.value(name, QStringLiteral("0%"));
        for (const QString& nature : natureCodes) {
            if (code.startsWith(nature)) {
                code = nature;
                break;
            }
        }
        const QString rateText = QString(code).remove(QLatin1Char('%'));
        bool ok = false;
        double rate = rateText.trimmed().toDouble(&ok);
        if (!ok)
            rate = 0;
        for (const double price : prices) {
            const double net = price / (rate / 100 + 1);
            const double vat = price - net;
            ElementoContabile line;
            line.resiPregressi = zero2;
            line.reso = zero2;
            line.quantita = QStringLiteral("1.00");
            line.descrizioneProdotto = name;
            line.prezzoLordo = toFixed(price, 8);
            line.prezzoUnitario = toFixed(net, 8);
            line.scontoUnitario = zero8;
            line.scontoLordo = zero8;
            line.aliquotaIVA = rateText;
            line.importoIVA = toFixed(vat, 8);
            line.imponibile = line.prezzoUnitario;
            line.imponibileNetto = line.prezzoUnitario;
            line.totale = line.prezzoLordo;
            line.omaggio = QStringLiteral("N");
            document.elementiContabili.append(line);
            netSum += net;
            vatSum += vat;
            grossSum += price;
        }
    }

    // The cash total is summed item by item, then rounded to 5 cents.
    double rawTotal = 0;
    for (const auto& item : bucket) {
        double itemSum = 0;
        for (const double price : item.second)
            itemSum += price;
        rawTotal += itemSum;
    }
    const double paid = paymentCode == QLatin1String("PC") ? roundToFiveCents(rawTotal) : grossSum;
    for (const QString& code : PaymentCodes::all()) {
        const QString amount = code == paymentCode ? toFixed(paid, 2) : zero2;
        if (code == QLatin1String("TR"))
            document.vendita.append(VenditaWithNumero(code, amount, QStringLiteral("0")));
        else
            document.vendita.append(Vendita(code, amount));
    }

    document.cfCessionarioCommittente = lotteryCode;
    document.dataOra = today.toString(QStringLiteral("dd/MM/yyyy"));
    document.importoTotaleIva = toFixed(vatSum, 8);
    document.scontoTotale = zero8;
    document.scontoTotaleLordo = zero8;
    document.totaleImponibile = toFixed(netSum, 8);
    document.ammontareComplessivo = toFixed(grossSum, 8);
    document.totaleNonRiscosso = zero8;
    document.scontoAbbuono = zero2;
    document.importoDetraibileDeducibile = zero8;

    JsonPayload payload;
    payload.datiTrasmissione.formato = QStringLiteral("DCW10");
    payload.cedentePrestatore = seller;
    payload.documentoCommerciale = document;
    return payload;
}
