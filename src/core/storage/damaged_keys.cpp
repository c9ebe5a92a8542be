#include "damaged_keys.h"

#include "common/app_error.h"
#include "error_log.h"
#include "preference_store.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

namespace
{
const QString kBackupInfix = QStringLiteral("_backup_");

bool reads(const PreferenceStore::StoredRow& row, StoredShape shape)
{
    if (shape == StoredShape::Number) {
        if (row.type != PreferenceStore::typeName(PreferenceStore::Type::Double)
            && row.type != PreferenceStore::typeName(PreferenceStore::Type::Int))
            return false;
        bool ok = false;
        row.value.toDouble(&ok);
        return ok;
    }
    if (row.type != PreferenceStore::typeName(PreferenceStore::Type::String))
        return false;
    const auto json = nlohmann::ordered_json::parse(row.value.toStdString(), nullptr, false);
    return shape == StoredShape::JsonObject ? json.is_object() : json.is_array();
}

// The stored keys a rule names: itself, or for "head*tail" every key between
// them except the copies set aside earlier.
QStringList keysOf(const ShapedKey& rule, const QStringList& stored)
{
    const qsizetype star = rule.key.indexOf(QLatin1Char('*'));
    if (star < 0)
        return stored.contains(rule.key) ? QStringList{rule.key} : QStringList();
    const QString head = rule.key.left(star);
    const QString tail = rule.key.mid(star + 1);
    QStringList out;
    for (const QString& key : stored)
        if (key.size() > head.size() + tail.size() && key.startsWith(head) && key.endsWith(tail)
            && !key.contains(kBackupInfix))
            out << key;
    return out;
}
} // namespace

const QList<ShapedKey>& journalAndSummaryKeys()
{
    static const QList<ShapedKey> keys = {
        {QStringLiteral("void_in_flight"), StoredShape::JsonObject, QStringLiteral("annullamenti in corso")},
        {QStringLiteral("fattura_in_flight"), StoredShape::JsonObject, QStringLiteral("fattura in corso")},
        {QStringLiteral("fatture_da_verificare"), StoredShape::JsonArray, QStringLiteral("fatture da verificare")},
        {QStringLiteral("fatture_trasmesse"), StoredShape::JsonArray, QStringLiteral("fatture trasmesse")},
        {QStringLiteral("daily_summaries"), StoredShape::JsonObject, QStringLiteral("riepiloghi giornalieri")},
        {QStringLiteral("close_in_flight"), StoredShape::JsonObject, QStringLiteral("chiusura fiscale RT in corso")},
        {QStringLiteral("chiusure_rt"), StoredShape::JsonObject, QStringLiteral("chiusure fiscali RT")},
        {QStringLiteral("rt_sale_in_flight"), StoredShape::JsonObject, QStringLiteral("scontrino RT in corso")},
        {QStringLiteral("corrispettivo_cumulativo"), StoredShape::Number, QStringLiteral("corrispettivo cumulativo")},
        {QStringLiteral("archive_*_daily_summaries"), StoredShape::JsonObject,
            QStringLiteral("riepiloghi degli anni passati")},
        {QStringLiteral("archive_*_cumulativo"), StoredShape::Number, QStringLiteral("cumulativi degli anni passati")},
    };
    return keys;
}

QString setAsideDamagedKeys(PreferenceStore& prefs, const QList<ShapedKey>& rules)
{
    QStringList stored = prefs.keys() + prefs.unreadableKeys();
    stored.removeDuplicates();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList labels, backups;
    for (const ShapedKey& rule : rules) {
        for (const QString& key : keysOf(rule, stored)) {
            const auto row = prefs.storedRow(key);
            if (!row || reads(*row, rule.shape))
                continue;
            const QString backupKey = key + kBackupInfix + stamp;
            logErrorToFile(QStringLiteral("La chiave \"%1\" (%2) non si legge (tipo %3, valore \"%4\"): messa da "
                                          "parte come %5")
                               .arg(key, rule.label, row->type, row->value, backupKey),
                std::nullopt);
            try {
                // The copy and the removal together: a stop in between
                // leaves the original where it was.
                PreferenceStore::Transaction transaction(prefs);
                prefs.setString(backupKey, row->value);
                prefs.remove(key);
                transaction.commit();
            } catch (const std::exception& e) {
                logErrorToFile(
                    QStringLiteral("Copia di \"%1\" non riuscita, la chiave resta com'è: %2").arg(key, errorText(e)),
                    std::nullopt);
                continue;
            }
            labels << rule.label;
            backups << backupKey;
        }
    }
    if (labels.isEmpty())
        return {};
    labels.removeDuplicates();
    return QStringLiteral("Dati danneggiati messi da parte, ripartono da zero: %1. I dati originali sono conservati "
                          "nelle preferenze come %2.")
        .arg(labels.join(QStringLiteral(", ")), backups.join(QStringLiteral(", ")));
}
