/*
 * Turns a certified document, as the portal returned it, into the payload that voids it. The
 * amounts are read as numbers or as text and written again as fixed-decimal strings, first the
 * document totals and then the accounting lines one by one. The result carries the date passed in,
 * while the original's progressive number ties it to the document being voided. Required parts
 * that are absent stop the build with an exception; optional ones become zero amounts or empty
 * strings.
 */
#include "void_builder.h"

#include "common/app_error.h"
#include "common/fixed.h"

namespace
{
// A JSON number as it is, a text read as a decimal number (0 when it does not
// parse), absent or null as 0.
double amountOf(const OrderedJson& value)
{
    // The text form is parsed with a decimal point whatever the system locale: " 12.50 " gives
    // 12.5, but "12,50" does not parse and gives 0.
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? parsed : 0.0;
    }
    return 0.0;
}

// An absent key and a null value both end as 0, so a caller that must tell them apart has to check
// the key itself.
double amountAt(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? 0.0 : amountOf(*it);
}

// Accepts the identifier as text or as a number: 123 becomes "123" through dump(), while a text is
// taken without the quotes dump() would add. Absent or null gives an empty string, not an
// exception.
QString idtrxText(const OrderedJson& document)
{
    const auto it = document.find("idtrx");
    if (it == document.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}
} // namespace

JsonPayloadAnnullo buildJsonPayloadAnnullo(
    const CedentePrestatore& seller, const OrderedJson& document, const QDate& today)
{
    const QString idtrx = idtrxText(document);
    // at() throws when the key is absent, and get<std::string>() throws when the value is not a
    // text, so number and format have no fallback.
    const OrderedJson& transmission = document.at("datiTrasmissione");
    const QString number = QString::fromStdString(transmission.at("numeroProgressivo").get<std::string>());
    const QString format = QString::fromStdString(transmission.at("formato").get<std::string>());
    const OrderedJson& source = document.at("documentoCommerciale");
    const QString date = today.toString(QStringLiteral("dd/MM/yyyy"));

    // Checked by key because amountAt would silently turn a missing VAT total into 0. A key that
    // is present with a null value passes and counts as 0.
    if (!source.contains("importoTotaleIva"))
        throw AppError(QStringLiteral("Il documento da annullare non riporta l'importo totale dell'IVA"));

    DocumentoCommercialeAnnullo out;
    out.dataOra = date;
    out.importoTotaleIva = toFixed(amountAt(source, "importoTotaleIva"), 8);
    out.scontoTotale = toFixed(amountAt(source, "scontoTotale"), 8);
    out.scontoTotaleLordo = toFixed(amountAt(source, "scontoTotaleLordo"), 8);
    out.totaleImponibile = toFixed(amountAt(source, "totaleImponibile"), 8);
    out.ammontareComplessivo = toFixed(amountAt(source, "ammontareComplessivo"), 8);
    out.totaleNonRiscosso = toFixed(amountAt(source, "totaleNonRiscosso"), 8);

    // A document without this array, or with something else under the key, still gives a payload,
    // with no lines in it.
    const auto lines = source.find("elementiContabili");
    if (lines != source.end() && lines->is_array()) {
        static const char* const copied[] = {"idElementoContabile", "descrizioneProdotto", "aliquotaIVA", "omaggio"};
        static const char* const twoDigits[] = {"reso", "quantita"};
        static const char* const eightDigits[] = {"prezzoLordo", "scontoUnitario", "scontoLordo", "prezzoUnitario",
            "importoIVA", "imponibile", "imponibileNetto", "totale"};
        for (const OrderedJson& element : *lines) {
            if (!element.is_object())
                continue;
            ElementoContabile line;
            QHash<QString, QString> fields;
            // These values are copied as text without conversion; one that is present but not a
            // text makes get throw, which ends the whole build.
            for (const char* key : copied) {
                if (element.contains(key))
                    fields.insert(QString::fromLatin1(key), QString::fromStdString(element.at(key).get<std::string>()));
            }
            // Only keys present in the source are stored, so an absent quantity stays an empty
            // string below, while a present null is written as a zero amount.
            for (const char* key : twoDigits) {
                if (element.contains(key))
                    fields.insert(QString::fromLatin1(key), toFixed(amountOf(element.at(key)), 2));
            }
            for (const char* key : eightDigits) {
                if (element.contains(key))
                    fields.insert(QString::fromLatin1(key), toFixed(amountOf(element.at(key)), 8));
            }
            line.idElementoContabile = fields.value(QStringLiteral("idElementoContabile"));
            line.descrizioneProdotto = fields.value(QStringLiteral("descrizioneProdotto"));
            line.aliquotaIVA = fields.value(QStringLiteral("aliquotaIVA"));
            line.omaggio = fields.value(QStringLiteral("omaggio"));
            line.reso = fields.value(QStringLiteral("reso"));
            line.quantita = fields.value(QStringLiteral("quantita"));
            line.prezzoLordo = fields.value(QStringLiteral("prezzoLordo"));
            line.prezzoUnitario = fields.value(QStringLiteral("prezzoUnitario"));
            line.scontoUnitario = fields.value(QStringLiteral("scontoUnitario"));
            line.scontoLordo = fields.value(QStringLiteral("scontoLordo"));
            line.importoIVA = fields.value(QStringLiteral("importoIVA"));
            line.imponibile = fields.value(QStringLiteral("imponibile"));
            line.imponibileNetto = fields.value(QStringLiteral("imponibileNetto"));
            line.totale = fields.value(QStringLiteral("totale"));
            // Fixed at zero for each line, whatever the source element holds under that name.
            line.resiPregressi = QStringLiteral("0.00");
            out.elementiContabili.append(line);
        }
    }

    // The void entry points back to the original through its number but carries the new date; the
    // same number is also the document's own numeroProgressivo below.
    out.resoAnnullo = {QStringLiteral("A"), date, number};
    out.scontoAbbuono = QStringLiteral("0.00");
    out.importoDetraibileDeducibile = QStringLiteral("0.00000000");
    out.numeroProgressivo = number;

    JsonPayloadAnnullo payload;
    payload.datiTrasmissione.formato = format;
    payload.cedentePrestatore = seller;
    payload.documentoCommerciale = out;
    payload.idtrx = idtrx;
    return payload;
}
