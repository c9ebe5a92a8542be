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

Json linesJson(const QList<CartItemModel>& lines)
{
    Json out = Json::array();
    for (const auto& line : lines)
        out.push_back(line.toJson());
    return out;
}

// Lines stored before they were kept, or damaged, read as none.
QList<CartItemModel> linesOf(const Json& entry)
{
    QList<CartItemModel> lines;
    for (const auto& line : entry.value("lines", Json::array())) {
        try {
            lines.append(CartItemModel::fromJson(line));
        } catch (const std::exception&) {
            return {};
        }
    }
    return lines;
}
} // namespace

void InvoiceJournal::begin(const Json& document, const Fattura& fattura, const QList<CartItemModel>& lines)
{
    const Json json{{"stage", "posting"}, {"numero", fattura.numeroFattura.toStdString()}, {"document", document},
        {"fattura", fattura.toJson()}, {"lines", linesJson(lines)}};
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
    e.lines = linesOf(json);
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
    list.push_back(
        Json{{"document", entry.document}, {"fattura", entry.fattura.toJson()}, {"lines", linesJson(entry.lines)}});
    PreferenceStore::Transaction transaction(m_prefs);
    m_prefs.setString(kToVerify, QString::fromStdString(list.dump()));
    clear();
    transaction.commit();
}

QList<Fattura> InvoiceJournal::toVerify() const
{
    QList<Fattura> out;
    for (const Entry& entry : pending())
        out.append(entry.fattura);
    return out;
}

QList<InvoiceJournal::Entry> InvoiceJournal::pending() const
{
    QList<Entry> out;
    for (const auto& element : storedList(m_prefs))
        if (element.is_object() && element.contains("fattura"))
            out.append({QString(), element.value("document", Json::object()), Fattura::fromJson(element["fattura"]),
                linesOf(element)});
    return out;
}

QList<InvoiceJournal::Entry> InvoiceJournal::recordFound(
    const std::function<bool(const Fattura&)>& onPortal, const std::function<void()>& alsoWrite)
{
    Json kept = Json::array();
    QList<Entry> found;
    for (const auto& element : storedList(m_prefs)) {
        std::optional<Fattura> fattura;
        if (element.is_object() && element.contains("fattura")) {
            try {
                fattura = Fattura::fromJson(element["fattura"]);
            } catch (const std::exception&) {
                // Kept as it is for the owner to look at.
            }
        }
        if (fattura && onPortal(*fattura))
            found.append({QString(), element.value("document", Json::object()), *fattura, linesOf(element)});
        else
            kept.push_back(element);
    }
    if (found.isEmpty())
        return found;
    PreferenceStore::Transaction transaction(m_prefs);
    for (const Entry& entry : found)
        saveFatturaTrasmesse(m_prefs, entry.fattura);
    if (kept.empty())
        m_prefs.remove(kToVerify);
    else
        m_prefs.setString(kToVerify, QString::fromStdString(kept.dump()));
    if (alsoWrite)
        alsoWrite();
    transaction.commit();
    return found;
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
                                        "chiusa: viene cercata sul portale prima di inviare altre fatture. Il suo "
                                        "numero non verrà riusato.")
                             .arg(entry->fattura.numeroFattura, entry->fattura.denominazioneCliente);
    logErrorToFile(text, std::nullopt);
    return text;
}
