#include "invoice_journal.h"

#include "common/app_error.h"
#include "invoices_log.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

using Json = nlohmann::ordered_json;

namespace
{
const QString kKey = QStringLiteral("fattura_in_flight");
const QString kToVerify = QStringLiteral("fatture_da_verificare");

Json storedList(const PreferenceStore& prefs)
{
    const auto text = prefs.getString(kToVerify);
    if (!text)
        return Json::array();
    Json list = Json::parse(text->toStdString());
    return list.is_array() ? list : Json::array();
}
} // namespace

void InvoiceJournal::begin(const Json& document, const Fattura& fattura)
{
    const Json json{{"stage", "posting"}, {"numero", fattura.numeroFattura.toStdString()}, {"document", document},
        {"fattura", fattura.toJson()}};
    m_prefs.setString(kKey, QString::fromStdString(json.dump()));
}

void InvoiceJournal::markAccepted()
{
    const auto text = m_prefs.getString(kKey);
    if (!text)
        return;
    Json json = Json::parse(text->toStdString());
    json["stage"] = "accepted";
    m_prefs.setString(kKey, QString::fromStdString(json.dump()));
}

void InvoiceJournal::clear()
{
    m_prefs.remove(kKey);
}

std::optional<InvoiceJournal::Entry> InvoiceJournal::current() const
{
    const auto text = m_prefs.getString(kKey);
    if (!text)
        return std::nullopt;
    const Json json = Json::parse(text->toStdString());
    if (!json.is_object())
        throw AppError(QStringLiteral("\"fattura_in_flight\" non è un oggetto"));
    Entry e;
    e.stage = QString::fromStdString(json.value("stage", std::string()));
    e.document = json.value("document", Json::object());
    e.fattura = Fattura::fromJson(json.value("fattura", Json::object()));
    return e;
}

void InvoiceJournal::record(const Fattura& fattura, const std::function<void()>& alsoWrite)
{
    PreferenceStore::Transaction transaction(m_prefs);
    saveFatturaTrasmesse(m_prefs, fattura);
    clear();
    if (alsoWrite)
        alsoWrite();
    transaction.commit();
}

void InvoiceJournal::setAsideForVerification(const Entry& entry)
{
    Json list = storedList(m_prefs);
    list.push_back(Json{{"document", entry.document}, {"fattura", entry.fattura.toJson()}});
    PreferenceStore::Transaction transaction(m_prefs);
    m_prefs.setString(kToVerify, QString::fromStdString(list.dump()));
    clear();
    transaction.commit();
}

QList<Fattura> InvoiceJournal::toVerify() const
{
    QList<Fattura> out;
    for (const auto& element : storedList(m_prefs))
        if (element.is_object() && element.contains("fattura"))
            out.append(Fattura::fromJson(element["fattura"]));
    return out;
}

namespace
{
// Whether the portal's list holds this invoice: the same number, and the
// same year when the list gives one.
bool listed(const Json& portalList, const Fattura& fattura)
{
    for (const auto& element : portalList) {
        if (!element.is_object() || element.value("tipoDocumento", Json()) != "FA")
            continue;
        const auto raw = element.value("numeroDocumento", Json());
        if (!raw.is_string())
            continue;
        const QString text = QString::fromStdString(raw.get<std::string>());
        const QString number = text.section(QLatin1Char('/'), 0, 0).trimmed();
        const QString year = text.section(QLatin1Char('/'), 1).trimmed();
        if (number == fattura.numeroFattura.trimmed() && (year.isEmpty() || fattura.dataFattura.startsWith(year)))
            return true;
    }
    return false;
}
} // namespace

QStringList InvoiceJournal::recordListed(const Json& portalList)
{
    if (!portalList.is_array())
        throw AppError(QStringLiteral("La lista delle ultime fatture del portale non è una lista"));
    Json kept = Json::array();
    QList<Fattura> found;
    for (const auto& element : storedList(m_prefs)) {
        std::optional<Fattura> fattura;
        if (element.is_object() && element.contains("fattura")) {
            try {
                fattura = Fattura::fromJson(element["fattura"]);
            } catch (const std::exception&) {
                // Kept as it is for the owner to look at.
            }
        }
        if (fattura && listed(portalList, *fattura))
            found.append(*fattura);
        else
            kept.push_back(element);
    }
    QStringList numbers;
    if (found.isEmpty())
        return numbers;
    PreferenceStore::Transaction transaction(m_prefs);
    for (const Fattura& fattura : found) {
        saveFatturaTrasmesse(m_prefs, fattura);
        numbers << fattura.numeroFattura;
    }
    if (kept.empty())
        m_prefs.remove(kToVerify);
    else
        m_prefs.setString(kToVerify, QString::fromStdString(kept.dump()));
    transaction.commit();
    return numbers;
}

QString InvoiceJournal::recoverAtStart()
{
    std::optional<Entry> entry;
    try {
        entry = current();
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Fattura in corso illeggibile: ") + errorText(e), std::nullopt);
        return {};
    }
    if (!entry)
        return {};
    if (entry->stage == QLatin1String("accepted")) {
        record(entry->fattura);
        qCInfo(lcInvoices, "Fattura n. %s accettata dal portale registrata alla ripartenza.",
            qPrintable(entry->fattura.numeroFattura));
        return {};
    }
    setAsideForVerification(*entry);
    const QString text = QStringLiteral("La fattura n. %1 per %2 era in invio al portale quando l'applicazione si è "
                                        "chiusa: verificare nel Cassetto Fiscale se è stata emessa prima di "
                                        "rifarla. Il suo numero non verrà riusato.")
                             .arg(entry->fattura.numeroFattura, entry->fattura.denominazioneCliente);
    logErrorToFile(text, std::nullopt);
    return text;
}
