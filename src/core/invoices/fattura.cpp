#include "fattura.h"

#include "common/app_error.h"
#include "json_fields.h"
#include "storage/preference_store.h"

#include <QHash>
#include <QRegularExpression>

using namespace JsonFields;

namespace
{
const QString kStoreKey = QStringLiteral("fatture_trasmesse");

double amount(const Json& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return 0;
    if (!it->is_number())
        throw AppError(QStringLiteral("VatBucket: il campo \"%1\" deve essere un numero").arg(QLatin1String(key)));
    return it->get<double>();
}

QString textOrEmpty(const Json& o, const char* key, const char* record)
{
    return optionalText(o, key, record).value_or(QString());
}
} // namespace

Json VatBucket::toJson() const
{
    Json json{{"codiceIva", text(codiceIva)}, {"imponibile", imponibile}, {"imposta", imposta}, {"totale", totale}};
    if (!itemsByName.isEmpty()) {
        Json byName = Json::object();
        for (const auto& [name, prices] : itemsByName) {
            Json list = Json::array();
            for (const double price : prices)
                list.push_back(price);
            byName[name.toStdString()] = std::move(list);
        }
        json["itemsByName"] = std::move(byName);
    }
    if (!items.isEmpty()) {
        Json list = Json::array();
        for (const auto& name : items)
            list.push_back(name.toStdString());
        json["items"] = std::move(list);
    }
    return json;
}

VatBucket VatBucket::fromJson(const Json& json)
{
    const Json& o = object(json, "VatBucket");
    VatBucket b;
    b.codiceIva = textOrEmpty(o, "codiceIva", "VatBucket");
    b.imponibile = amount(o, "imponibile");
    b.imposta = amount(o, "imposta");
    b.totale = amount(o, "totale");
    if (const auto it = o.find("itemsByName"); it != o.end() && it->is_object()) {
        for (const auto& [name, prices] : it->items()) {
            if (!prices.is_array())
                continue;
            QList<double> list;
            for (const auto& p : prices) {
                if (!p.is_number())
                    throw AppError(QStringLiteral("VatBucket: prezzo non numerico in \"itemsByName\""));
                list.append(p.get<double>());
            }
            b.itemsByName.append({QString::fromStdString(name), list});
        }
    }
    if (const auto it = o.find("items"); it != o.end() && !it->is_null()) {
        if (!it->is_array())
            throw AppError(QStringLiteral("VatBucket: \"items\" deve essere una lista"));
        for (const auto& name : *it) {
            if (!name.is_string())
                throw AppError(QStringLiteral("VatBucket: \"items\" deve contenere testi"));
            b.items.append(QString::fromStdString(name.get<std::string>()));
        }
    }
    return b;
}

Json Fattura::toJson() const
{
    Json json{{"idFattura", text(idFattura)}, {"denominazioneEmittente", text(denominazioneEmittente)},
        {"denominazioneCliente", text(denominazioneCliente)}, {"numeroFattura", text(numeroFattura)},
        {"dataFattura", text(dataFattura)}, {"imponibile", text(imponibile)}, {"imposta", text(imposta)},
        {"stato", text(stato)}};
    if (client)
        json["client"] = client->toJson();
    if (vatBuckets) {
        Json list = Json::array();
        for (const auto& b : *vatBuckets)
            list.push_back(b.toJson());
        json["vatBuckets"] = std::move(list);
    }
    return json;
}

Fattura Fattura::fromJson(const Json& json)
{
    const Json& o = object(json, "Fattura");
    Fattura f;
    f.idFattura = textOrEmpty(o, "idFattura", "Fattura");
    f.denominazioneEmittente = textOrEmpty(o, "denominazioneEmittente", "Fattura");
    f.denominazioneCliente = textOrEmpty(o, "denominazioneCliente", "Fattura");
    f.numeroFattura = textOrEmpty(o, "numeroFattura", "Fattura");
    f.dataFattura = textOrEmpty(o, "dataFattura", "Fattura");
    f.imponibile = textOrEmpty(o, "imponibile", "Fattura");
    f.imposta = textOrEmpty(o, "imposta", "Fattura");
    f.stato = textOrEmpty(o, "stato", "Fattura");
    if (const Json* c = optionalObject(o, "client", "Fattura"))
        f.client = Client::fromJson(*c);
    if (const auto it = o.find("vatBuckets"); it != o.end() && !it->is_null()) {
        if (!it->is_array())
            throw AppError(QStringLiteral("Fattura: \"vatBuckets\" deve essere una lista"));
        QList<VatBucket> buckets;
        for (const auto& b : *it)
            buckets.append(VatBucket::fromJson(b));
        f.vatBuckets = buckets;
    }
    return f;
}

FatturaInviata FatturaInviata::fromJson(const Json& json)
{
    const Json& o = object(json, "FatturaInviata");
    FatturaInviata f;
    f.denominazioneCliente = textOrEmpty(o, "denominazioneCliente", "FatturaInviata");
    f.numeroFattura = textOrEmpty(o, "numeroFattura", "FatturaInviata");
    f.dataFattura = textOrEmpty(o, "dataFattura", "FatturaInviata");
    f.imponibile = textOrEmpty(o, "imponibile", "FatturaInviata");
    f.imposta = textOrEmpty(o, "imposta", "FatturaInviata");
    f.idFattura = textOrEmpty(o, "idFattura", "FatturaInviata");
    // Read only to check their kind.
    for (const char* key : {"denominazioneEmittente", "stato", "clienteFornitore", "dataConsegna"})
        optionalText(o, key, "FatturaInviata");
    return f;
}

VatClass classifyVatCode(const std::optional<QString>& code)
{
    static const QRegularExpression nature(QStringLiteral("^N[1-7]"));
    const QString trimmed = code.value_or(QString()).trimmed();
    if (const auto match = nature.match(trimmed); match.hasMatch())
        return {match.captured(), 0, match.captured()};
    const QString plain = QString(trimmed).remove(QLatin1Char('%')).trimmed();
    bool ok = false;
    const double rate = plain.toDouble(&ok);
    if (ok && rate >= 0 && !plain.isEmpty())
        return {plain, rate, {}};
    return {QStringLiteral("22"), 22, {}};
}

QList<VatBucket> generaVatBuckets(const InvoiceCart& bucket, const QHash<QString, QString>& vatCodes)
{
    QList<VatBucket> buckets;
    QHash<QString, qsizetype> byKey;
    for (const auto& [name, prices] : bucket) {
        const auto it = vatCodes.constFind(name);
        const VatClass vat = classifyVatCode(it == vatCodes.constEnd() ? std::nullopt : std::optional<QString>(*it));
        auto found = byKey.constFind(vat.key);
        if (found == byKey.constEnd()) {
            VatBucket b;
            b.codiceIva = vat.key;
            buckets.append(b);
            found = byKey.insert(vat.key, buckets.size() - 1);
        }
        VatBucket& b = buckets[*found];
        // Captured by its own name: clang 14 cannot capture a structured binding.
        auto line = std::find_if(
            b.itemsByName.begin(), b.itemsByName.end(), [&item = name](const auto& l) { return l.first == item; });
        if (line == b.itemsByName.end()) {
            b.itemsByName.append({name, {}});
            b.items.append(name);
            line = b.itemsByName.end() - 1;
        }
        line->second.append(prices);
        for (const double price : prices)
            b.totale += price;
        b.imponibile = b.totale / (vat.rate / 100 + 1);
        b.imposta = b.totale - b.imponibile;
    }
    return buckets;
}

QList<Fattura> FattureTrasmesseStore::readable() const
{
    QList<Fattura> list;
    for (const auto& e : entries)
        if (e.fattura)
            list.append(*e.fattura);
    return list;
}

Json FattureTrasmesseStore::toJson() const
{
    Json json = Json::array();
    for (const auto& e : entries)
        json.push_back(e.fattura ? e.fattura->toJson() : e.raw);
    return json;
}

FattureTrasmesseStore readFattureTrasmesse(const PreferenceStore& prefs)
{
    FattureTrasmesseStore store;
    const auto text = prefs.getString(kStoreKey);
    if (!text)
        return store;
    store.present = true;
    const Json json = Json::parse(text->toStdString());
    if (!json.is_array())
        throw AppError(QStringLiteral("\"fatture_trasmesse\" non è una lista di fatture"));
    for (const auto& element : json) {
        FattureTrasmesseStore::Entry entry;
        try {
            entry.fattura = Fattura::fromJson(element);
        } catch (const std::exception& e) {
            entry.raw = element;
            if (store.error.isEmpty())
                store.error = errorText(e);
        }
        store.entries.append(entry);
    }
    return store;
}

void writeFattureTrasmesse(PreferenceStore& prefs, const FattureTrasmesseStore& store)
{
    prefs.setString(kStoreKey, QString::fromStdString(store.toJson().dump()));
}

QList<Fattura> loadFattureTrasmesse(const PreferenceStore& prefs)
{
    return readFattureTrasmesse(prefs).readable();
}

bool saveFatturaTrasmesse(PreferenceStore& prefs, const Fattura& fattura)
{
    FattureTrasmesseStore store = readFattureTrasmesse(prefs);
    const QString year = fattura.dataFattura.left(4);
    for (const auto& stored : store.readable())
        if (stored.idFattura == fattura.idFattura && stored.dataFattura.left(4) == year)
            return false;
    store.entries.append({fattura, {}});
    writeFattureTrasmesse(prefs, store);
    return true;
}
