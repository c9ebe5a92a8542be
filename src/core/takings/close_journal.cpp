#include "close_journal.h"

#include "common/app_error.h"
#include "storage/preference_store.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

const QString CloseJournal::key = QStringLiteral("close_in_flight");
const QString CloseJournal::recordKey = QStringLiteral("chiusure_rt");

void CloseJournal::write(const Entry& entry)
{
    Json json = Json::object();
    json["day"] = entry.day.toStdString();
    json["stage"] = entry.stage.toStdString();
    m_prefs.setString(key, QString::fromStdString(json.dump()));
}

std::optional<CloseJournal::Entry> CloseJournal::current() const
{
    const auto text = m_prefs.getString(key);
    if (!text)
        return std::nullopt;
    const Json json = Json::parse(text->toStdString());
    if (!json.is_object() || !json.contains("day") || !json.contains("stage"))
        throw AppError(QStringLiteral("close_in_flight non leggibile: ") + *text);
    return Entry{QString::fromStdString(json.at("day").get<std::string>()),
        QString::fromStdString(json.at("stage").get<std::string>())};
}

void CloseJournal::settle(const QString& day, const QString& esito, const QDateTime& at)
{
    // Read before the first write, so a damaged record stops nothing half-done.
    Json record = Json::parse(m_prefs.getString(recordKey).value_or(QStringLiteral("{}")).toStdString());
    if (!record.is_object())
        throw AppError(QStringLiteral("chiusure_rt non è un oggetto JSON"));
    Json outcome = Json::object();
    outcome["esito"] = esito.toStdString();
    outcome["at"] = at.toString(Qt::ISODate).toStdString();
    record[day.toStdString()] = outcome;
    PreferenceStore::Transaction transaction(m_prefs);
    m_prefs.setString(recordKey, QString::fromStdString(record.dump()));
    m_prefs.remove(key);
    transaction.commit();
}
