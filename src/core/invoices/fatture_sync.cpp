#include "fatture_sync.h"

#include "common/app_error.h"
#include "portal/answer_json.h"
#include "portal/receipt_service.h"
#include "storage/preference_store.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using Json = nlohmann::ordered_json;

namespace
{

QString textField(const Json& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QHash<QString, std::optional<QString>> indexMonitoraggio(const QString& answer)
{
    const Json json = parseAnswerJson(answer);
    if (!json.is_object())
        throw AppError(QStringLiteral("Il monitoraggio non ha risposto con un oggetto JSON"));
    QHash<QString, std::optional<QString>> index;
    const auto list = json.find("elencoRisultati");
    if (list == json.end() || !list->is_array())
        return index;
    for (const auto& result : *list) {
        if (!result.is_object())
            continue;
        QString key = textField(result, "idFattura");
        if (key.isEmpty())
            key = textField(result, "idSdi");
        if (key.isEmpty())
            continue;
        std::optional<QString> stato;
        if (const auto s = result.find("stato"); s != result.end()) {
            if (!s->is_string())
                throw AppError(QStringLiteral("Monitoraggio: \"stato\" non è un testo"));
            stato = QString::fromStdString(s->get<std::string>());
        }
        index.insert(key, stato);
    }
    return index;
}

bool applyStati(QList<FattureTrasmesseStore::Entry>& entries, const QHash<QString, std::optional<QString>>& index)
{
    bool changed = false;
    for (auto& entry : entries) {
        if (!entry.fattura)
            continue;
        Fattura& f = *entry.fattura;
        auto found = index.constFind(f.idFattura);
        if (found == index.constEnd())
            found = index.constFind(f.numeroFattura);
        if (found == index.constEnd() || !found.value() || *found.value() == f.stato)
            continue;
        f.stato = *found.value();
        changed = true;
    }
    return changed;
}

QCoro::Task<FattureTrasmesseView> updateStatuses(PortalClient& portal, PreferenceStore& prefs)
{
    const QString answer = co_await ApiService::getFattureTrasmesse(portal);
    const auto index = indexMonitoraggio(answer);
    // Read after the wait and write at once: nothing recorded meanwhile is lost.
    FattureTrasmesseStore store = readFattureTrasmesse(prefs);
    applyStati(store.entries, index);
    if (store.present)
        writeFattureTrasmesse(prefs, store);
    co_return FattureTrasmesseView{store.readable(), store.error};
}

void syncFattureTrasmesseConEmesse(PreferenceStore& prefs, const QList<FatturaInviata>& emesse)
{
    FattureTrasmesseStore store = readFattureTrasmesse(prefs);
    if (!store.present)
        return;
    QSet<QString> numbers;
    for (const auto& e : emesse) {
        const QString n = e.numeroFattura.trimmed();
        if (!n.isEmpty())
            numbers.insert(n);
    }
    store.entries.removeIf([&](const FattureTrasmesseStore::Entry& entry) {
        return entry.fattura && numbers.contains(entry.fattura->idFattura.trimmed());
    });
    writeFattureTrasmesse(prefs, store);
}

bool deleteFatturaTrasmessa(PreferenceStore& prefs, const QString& idFattura, const QString& dataFattura)
{
    FattureTrasmesseStore store = readFattureTrasmesse(prefs);
    if (!store.present)
        return false;
    const auto yearOf = [](const QString& date) { return date.trimmed().left(4); };
    const QString year = yearOf(dataFattura);
    const auto removed = store.entries.removeIf([&](const FattureTrasmesseStore::Entry& entry) {
        return entry.fattura && entry.fattura->idFattura == idFattura && yearOf(entry.fattura->dataFattura) == year;
    });
    writeFattureTrasmesse(prefs, store);
    return removed > 0;
}

void sortFattureInviate(QList<FatturaInviata>& list)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const auto numberOf = [](const QString& text) -> std::optional<qulonglong> {
        const auto m = leading.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qulonglong n = m.captured(1).toULongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    };
    std::stable_sort(list.begin(), list.end(), [&](const FatturaInviata& a, const FatturaInviata& b) {
        const auto na = numberOf(a.numeroFattura);
        const auto nb = numberOf(b.numeroFattura);
        if (na && nb && *na != *nb)
            return *na > *nb;
        if (na.has_value() != nb.has_value())
            return na.has_value(); // numbered ones first
        return a.numeroFattura > b.numeroFattura;
    });
}

void sortFattureRicevute(QList<Fattura>& list)
{
    const auto dateOf = [](const Fattura& f) { return QDate::fromString(f.dataFattura, QStringLiteral("yyyy-MM-dd")); };
    std::stable_sort(list.begin(), list.end(), [&](const Fattura& a, const Fattura& b) {
        const QDate da = dateOf(a);
        const QDate db = dateOf(b);
        if (da.isValid() != db.isValid())
            return da.isValid();
        return da.isValid() && da > db;
    });
}
