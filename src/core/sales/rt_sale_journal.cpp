/*
 * Keeps one RT sale as JSON text under a single preference key and words the question put to the
 * user about it. A write replaces the whole entry, so moving to another stage means writing all
 * the fields again. Reading tells an absent entry, which gives none, from a damaged one, which
 * throws, so that a damaged entry is not mistaken for no sale in progress.
 */
#include "rt_sale_journal.h"

#include "common/app_error.h"
#include "storage/preference_store.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

const QString RtSaleJournal::key = QStringLiteral("rt_sale_in_flight");

namespace
{
// Used for both writing and reading, so the two must change together. It carries no UTC offset:
// the text is read back as local time.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
}

void RtSaleJournal::write(const Entry& entry)
{
    Json json = Json::object();
    json["stage"] = entry.stage.toStdString();
    json["kind"] = entry.kind.toStdString();
    json["total"] = entry.total;
    json["startedAt"] = entry.startedAt.toString(kTimeFormat).toStdString();
    Json lines = Json::array();
    for (const auto& line : entry.cartItems)
        lines.push_back(line.toJson());
    json["cartItems"] = std::move(lines);
    Json codes = Json::object();
    // Walks the cart lines, not the hash, so codes of products outside this sale are left out.
    // Lines sharing a name share one code, and a line without a code gets no key.
    for (const auto& line : entry.cartItems)
        if (const auto it = entry.vatCodes.constFind(line.name); it != entry.vatCodes.constEnd())
            codes[line.name.toStdString()] = it->toStdString();
    json["vatCodes"] = std::move(codes);
    json["payment"] = entry.payment.toStdString();
    m_prefs.setString(key, QString::fromStdString(json.dump()));
}

std::optional<RtSaleJournal::Entry> RtSaleJournal::current() const
{
    const auto text = m_prefs.getString(key);
    if (!text)
        return std::nullopt;
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so ends in the same AppError as a wrong structure.
    const Json json = Json::parse(text->toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("stage") || !json.at("stage").is_string()
        || !json.value("cartItems", Json()).is_array())
        throw AppError(QStringLiteral("rt_sale_in_flight non leggibile: ") + *text);
    Entry e;
    e.stage = QString::fromStdString(json.at("stage").get<std::string>());
    // From here on a missing field takes its default: empty text, a total of 0, no VAT codes. A
    // missing start time gives an invalid QDateTime.
    e.kind = QString::fromStdString(json.value("kind", std::string()));
    e.total = json.value("total", 0.0);
    e.startedAt = QDateTime::fromString(QString::fromStdString(json.value("startedAt", std::string())), kTimeFormat);
    for (const auto& line : json.at("cartItems"))
        e.cartItems.append(CartItemModel::fromJson(line));
    const Json codes = json.value("vatCodes", Json::object());
    for (const auto& [name, code] : codes.items())
        if (code.is_string())
            e.vatCodes.insert(QString::fromStdString(name), QString::fromStdString(code.get<std::string>()));
    e.payment = QString::fromStdString(json.value("payment", std::string()));
    return e;
}

void RtSaleJournal::clear()
{
    m_prefs.remove(key);
}

QString RtSaleJournal::question(const Entry& entry, const QDateTime& now)
{
    // The day only when it is not today: the shop keeper looks for the time
    // on the printer's paper roll.
    QString when = entry.startedAt.toString(QStringLiteral("HH:mm"));
    // A sale started at 18:05 reads "18:05" on the same day and "18:05 del" followed by the date
    // from the next day on.
    if (entry.startedAt.date() != now.date())
        when += QStringLiteral(" del ") + entry.startedAt.toString(QStringLiteral("dd/MM/yyyy"));
    // Two decimals are fixed, so a total of 12.5 shows as 12.50.
    return QStringLiteral("Verificare sulla stampante RT se lo scontrino di €%1 delle %2 è stato stampato.")
        .arg(entry.total, 0, 'f', 2)
        .arg(when);
}
