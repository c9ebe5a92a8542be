#include "void_journal.h"

#include "archive_log.h"
#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/transaction_service.h"

namespace
{
const QString kKey = QStringLiteral("void_in_flight");
}

nlohmann::ordered_json VoidJournal::stored() const
{
    const auto text = m_prefs.getString(kKey);
    if (!text)
        return nlohmann::ordered_json::object();
    auto json = nlohmann::ordered_json::parse(text->toStdString());
    return json.is_object() ? json : nlohmann::ordered_json::object();
}

void VoidJournal::write(const nlohmann::ordered_json& json)
{
    if (json.empty())
        m_prefs.remove(kKey);
    else
        m_prefs.setString(kKey, QString::fromStdString(json.dump()));
}

void VoidJournal::begin(const QString& idtrx, const nlohmann::ordered_json& document)
{
    auto json = stored();
    json[idtrx.toStdString()] = {{"stage", "posting"}, {"document", document}};
    write(json);
}

void VoidJournal::markAccepted(const QString& idtrx)
{
    auto json = stored();
    const auto it = json.find(idtrx.toStdString());
    if (it == json.end())
        return;
    (*it)["stage"] = "accepted";
    write(json);
}

void VoidJournal::remove(const QString& idtrx)
{
    auto json = stored();
    json.erase(idtrx.toStdString());
    write(json);
}

std::optional<VoidJournal::Entry> VoidJournal::entry(const QString& idtrx) const
{
    const auto json = stored();
    const auto it = json.find(idtrx.toStdString());
    if (it == json.end() || !it->is_object())
        return std::nullopt;
    return Entry{QString::fromStdString(it->value("stage", std::string())),
        it->value("document", nlohmann::ordered_json::object())};
}

bool VoidJournal::isEmpty() const
{
    return stored().empty();
}

void VoidJournal::applyReversal(
    const QString& idtrx, const nlohmann::ordered_json& document, TransactionService& ledger)
{
    PreferenceStore::Transaction transaction(m_prefs);
    ledger.undoReceipt(document);
    remove(idtrx);
    transaction.commit();
}

void VoidJournal::recoverAtStart(TransactionService& ledger)
{
    nlohmann::ordered_json json;
    try {
        json = stored();
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Annullamento in corso illeggibile: ") + errorText(e), std::nullopt);
        m_prefs.remove(kKey);
        return;
    }
    for (const auto& [key, value] : json.items()) {
        const QString idtrx = QString::fromStdString(key);
        const QString stage
            = value.is_object() ? QString::fromStdString(value.value("stage", std::string())) : QString();
        if (stage == QLatin1String("accepted")) {
            try {
                applyReversal(idtrx, value.value("document", nlohmann::ordered_json::object()), ledger);
                qCInfo(lcArchive, "Annullamento %s accettato dal portale stornato dagli incassi alla ripartenza.",
                    qPrintable(idtrx));
            } catch (const std::exception& e) {
                logErrorToFile(errorText(e), std::nullopt);
            }
            continue;
        }
        qCInfo(lcArchive, "Annullamento di %s senza risposta alla chiusura: da verificare sul portale.",
            qPrintable(idtrx));
    }
}

QList<QPair<QString, nlohmann::ordered_json>> VoidJournal::posting() const
{
    QList<QPair<QString, nlohmann::ordered_json>> found;
    const auto json = stored();
    for (const auto& [key, value] : json.items()) {
        if (value.is_object() && value.value("stage", std::string()) == "posting")
            found.append({QString::fromStdString(key), value.value("document", nlohmann::ordered_json::object())});
    }
    return found;
}
