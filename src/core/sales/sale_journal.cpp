/*
 * Stores the one sale being sent to the portal as JSON under a single key and moves it from
 * "posting" to "accepted". Beginning a sale replaces any earlier entry, acceptance rewrites the
 * stored one with its new stage, and clearing removes it. At start-up the stage decides what
 * happens: an accepted sale is entered in the ledger and cleared, while one in any other stage is
 * kept and reported. The class opens a transaction only during recovery; elsewhere grouping the
 * writes is up to the caller.
 */
#include "sale_journal.h"
#include "sales_log.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/transaction_service.h"

namespace
{
const QString kKey = QStringLiteral("sale_in_flight");
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
} // namespace

void SaleJournal::write(const nlohmann::ordered_json& json)
{
    m_prefs.setString(kKey, QString::fromStdString(json.dump()));
}

nlohmann::ordered_json SaleJournal::stored() const
{
    // No key gives a JSON null, which the callers recognise by testing for an object. Malformed
    // text throws from the parser instead.
    const auto text = m_prefs.getString(kKey);
    if (!text)
        return nullptr;
    return nlohmann::ordered_json::parse(text->toStdString());
}

// The short form leaves the cart lines, payment, VAT codes and queue id empty; the start time is
// taken here, at the call.
void SaleJournal::begin(const QString& label, const nlohmann::ordered_json& elementiContabili, double total)
{
    Entry entry;
    entry.label = label;
    entry.elementiContabili = elementiContabili;
    entry.total = total;
    entry.sentAt = QDateTime::currentDateTime();
    begin(entry);
}

void SaleJournal::begin(const Entry& entry)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["stage"] = "posting";
    json["label"] = entry.label.toStdString();
    json["total"] = entry.total;
    json["elementiContabili"] = entry.elementiContabili;
    json["sentAt"] = entry.sentAt.toString(kTimeFormat).toStdString();
    auto lines = nlohmann::ordered_json::array();
    for (const auto& line : entry.cartItems)
        lines.push_back(line.toJson());
    json["cartItems"] = std::move(lines);
    json["paymentMethod"] = entry.paymentMethod.toStdString();
    auto codes = nlohmann::ordered_json::object();
    // Only codes for names present in the cart lines are kept, each name once however many lines
    // carry it.
    for (const auto& line : entry.cartItems)
        if (const auto it = entry.vatCodes.constFind(line.name); it != entry.vatCodes.constEnd())
            codes[line.name.toStdString()] = it->toStdString();
    json["vatCodes"] = std::move(codes);
    // Left out for a cart sale; reading then gives an empty id, which means the same.
    if (!entry.queueId.isEmpty())
        json["queueId"] = entry.queueId.toStdString();
    write(json);
}

void SaleJournal::markAccepted(const QString& idtrx)
{
    // The stored object is read back and changed in place, so the lines, total and label written
    // at the beginning survive the change of stage. Without an entry nothing is written, since an
    // "accepted" one made from the idtrx alone would have no accounting lines to record.
    auto json = stored();
    if (!json.is_object())
        return;
    json["stage"] = "accepted";
    json["idtrx"] = idtrx.toStdString();
    write(json);
}

void SaleJournal::clear()
{
    m_prefs.remove(kKey);
}

std::optional<SaleJournal::Entry> SaleJournal::current() const
{
    const auto json = stored();
    if (!json.is_object())
        return std::nullopt;
    Entry e;
    // Absent fields fall back to empty values, so an entry that lacks some of them can still be
    // read. A field holding the wrong JSON type throws instead.
    e.stage = QString::fromStdString(json.value("stage", std::string()));
    e.idtrx = QString::fromStdString(json.value("idtrx", std::string()));
    e.label = QString::fromStdString(json.value("label", std::string()));
    e.elementiContabili = json.value("elementiContabili", nlohmann::ordered_json::array());
    e.total = json.value("total", 0.0);
    e.sentAt = QDateTime::fromString(QString::fromStdString(json.value("sentAt", std::string())), kTimeFormat);
    const auto lines = json.value("cartItems", nlohmann::ordered_json::array());
    for (const auto& line : lines)
        e.cartItems.append(CartItemModel::fromJson(line));
    e.paymentMethod = QString::fromStdString(json.value("paymentMethod", std::string()));
    const auto codes = json.value("vatCodes", nlohmann::ordered_json::object());
    // A code that is not text is skipped and the rest of the entry is still used.
    for (const auto& [name, code] : codes.items())
        if (code.is_string())
            e.vatCodes.insert(QString::fromStdString(name), QString::fromStdString(code.get<std::string>()));
    e.queueId = QString::fromStdString(json.value("queueId", std::string()));
    return e;
}

void SaleJournal::recoverAtStart(TransactionService& ledger)
{
    std::optional<Entry> entry;
    // Both malformed text and wrongly typed fields end here. The entry is logged and removed, so
    // the next start does not meet it again.
    try {
        entry = current();
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Vendita in corso illeggibile: ") + errorText(e), std::nullopt);
        clear();
        return;
    }
    if (!entry)
        return;
    if (entry->stage == QLatin1String("accepted")) {
        // The ledger lines and the removal of the key are committed together. If they were
        // separate, a crash between them would either enter the sale twice at the next start or
        // lose it from the takings.
        PreferenceStore::Transaction transaction(m_prefs);
        ledger.processElementiContabiliAndAddTransactions(entry->elementiContabili, entry->label);
        clear();
        transaction.commit();
        qCInfo(lcSales, "Vendita %s accettata dal portale registrata negli incassi alla ripartenza.",
            qPrintable(entry->idtrx));
        return;
    }
    // The entry is deliberately not cleared: its time, lines and total are still needed to look
    // the sale up.
    logErrorToFile(QStringLiteral("Una vendita di €%1 era in invio al portale quando l'applicazione si è chiusa: "
                                  "viene cercata sul portale prima di inviarla di nuovo.")
                       .arg(entry->total, 0, 'f', 2),
        std::nullopt);
}
