#include "fattura_preview.h"

#include "xml_map.h"

using Json = nlohmann::ordered_json;

namespace
{

QString textOf(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A repeated text element (two "Causale" lines) reads as one text.
    QStringList parts;
    if (it->is_array())
        for (const auto& part : *it)
            if (part.is_string() && !part.get<std::string>().empty())
                parts.append(QString::fromStdString(part.get<std::string>()));
    return parts.join(QLatin1Char(' '));
}

// A row whose source is absent or empty is left out with its "€" or "%".
void info(QList<AnteprimaRow>& rows, const QString& label, const Json& map, const char* key, const QString& prefix = {},
    const QString& suffix = {})
{
    const QString value = textOf(map, key);
    if (!value.isEmpty())
        rows.append({AnteprimaRow::Info, label, prefix + value + suffix});
}

// A single element counts as a list of one.
QList<Json> elements(const Json& value)
{
    QList<Json> list;
    if (value.is_array()) {
        for (const auto& e : value)
            list.append(e);
    } else if (!value.is_null()) {
        list.append(value);
    }
    return list;
}

Json mapOrEmpty(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

const QString euro = QStringLiteral("€");

} // namespace

QList<AnteprimaRow> anteprimaRows(const Json& body, const QString& heading)
{
    QList<AnteprimaRow> rows;
    const AnteprimaRow divider{AnteprimaRow::Divider, {}, {}};
    rows.append({AnteprimaRow::Heading, {}, heading});
    rows.append(divider);

    rows.append({AnteprimaRow::Section, {}, QStringLiteral("Dati generali documento:")});
    const Json generali = mapOrEmpty(findXmlKey(body, QStringLiteral("DatiGeneraliDocumento")));
    info(rows, QStringLiteral("Numero"), generali, "Numero");
    info(rows, QStringLiteral("Data"), generali, "Data");
    info(rows, QStringLiteral("Causale"), generali, "Causale");
    info(rows, QStringLiteral("Totale"), generali, "ImportoTotaleDocumento", euro);

    const Json beni = mapOrEmpty(findXmlKey(body, QStringLiteral("DatiBeniServizi")));
    rows.append(divider);
    rows.append({AnteprimaRow::Section, {}, QStringLiteral("Dettaglio beni e servizi:")});
    for (const Json& linea : elements(findXmlKey(beni, QStringLiteral("DettaglioLinee")))) {
        if (!linea.is_object())
            continue;
        rows.append({AnteprimaRow::Title, {}, textOf(linea, "Descrizione")});
        info(rows, QStringLiteral("Quantità"), linea, "Quantita");
        info(rows, QStringLiteral("Prezzo unitario"), linea, "PrezzoUnitario", euro);
        info(rows, QStringLiteral("Totale"), linea, "PrezzoTotale", euro);
        info(rows, QStringLiteral("Aliquota IVA"), linea, "AliquotaIVA", {}, QStringLiteral("%"));
        rows.append(divider);
    }

    rows.append(divider);
    rows.append({AnteprimaRow::Section, {}, QStringLiteral("Riepilogo IVA:")});
    for (const Json& riepilogo : elements(findXmlKey(beni, QStringLiteral("DatiRiepilogo")))) {
        if (!riepilogo.is_object())
            continue;
        info(rows, QStringLiteral("Aliquota IVA"), riepilogo, "AliquotaIVA", {}, QStringLiteral("%"));
        info(rows, QStringLiteral("Imponibile"), riepilogo, "ImponibileImporto", euro);
        info(rows, QStringLiteral("Imposta"), riepilogo, "Imposta", euro);
        info(rows, QStringLiteral("Esigibilità"), riepilogo, "EsigibilitaIVA");
        rows.append(divider);
    }

    rows.append(divider);
    rows.append({AnteprimaRow::Section, {}, QStringLiteral("Dati pagamento:")});
    const Json pagamento = findXmlKey(
        mapOrEmpty(findXmlKey(body, QStringLiteral("DatiPagamento"))), QStringLiteral("DettaglioPagamento"));
    // Several payment instalments (a list) show the heading alone.
    if (pagamento.is_object() && !pagamento.empty()) {
        info(rows, QStringLiteral("Modalità"), pagamento, "ModalitaPagamento");
        info(rows, QStringLiteral("Data scadenza"), pagamento, "DataScadenzaPagamento");
        info(rows, QStringLiteral("Importo pagamento"), pagamento, "ImportoPagamento", euro);
        info(rows, QStringLiteral("Istituto"), pagamento, "IstitutoFinanziario");
        info(rows, QStringLiteral("IBAN"), pagamento, "IBAN");
    }

    rows.append(divider);
    rows.append({AnteprimaRow::Footer, {}, QStringLiteral("Grazie per il tuo acquisto!")});
    return rows;
}

QString cedentePrestatore(const Json& fileMap)
{
    const Json cedente = findXmlKey(
        findXmlKey(fileMap, QStringLiteral("FatturaElettronicaHeader")), QStringLiteral("CedentePrestatore"));
    const Json anagrafica = findXmlKey(cedente, QStringLiteral("Anagrafica"));
    const QString denominazione = textOf(anagrafica, "Denominazione");
    if (!denominazione.isEmpty())
        return denominazione;
    return QStringList{textOf(anagrafica, "Nome"), textOf(anagrafica, "Cognome")}.join(QLatin1Char(' ')).trimmed();
}

QList<AnteprimaFattura> anteprimeFattura(const Json& fileMap, VersoFattura verso, const QString& companyName)
{
    const QString heading = verso == VersoFattura::Ricevuta ? cedentePrestatore(fileMap) : companyName;
    const Json bodies = findXmlKey(fileMap, QStringLiteral("FatturaElettronicaBody"));
    QList<AnteprimaFattura> previews;
    if (bodies.is_null()) {
        previews.append({heading, anteprimaRows(fileMap, heading)});
        return previews;
    }
    for (const Json& body : elements(bodies))
        previews.append({heading, anteprimaRows(body, heading)});
    return previews;
}
