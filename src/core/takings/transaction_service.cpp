#include "transaction_service.h"

#include "common/app_error.h"
#include "common/json_text.h"
#include "daily_total_notifier.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

namespace
{
const QString kPayments = QStringLiteral("daily_payment_details");
const QString kVat = QStringLiteral("daily_vat_details");
const QString kDailySales = QStringLiteral("dailySales");
const QString kTotal = QStringLiteral("daily_total");

nlohmann::ordered_json readObject(const PreferenceStore& prefs, const QString& key)
{
    const QString text = prefs.getString(key).value_or(QStringLiteral("{}"));
    auto json = nlohmann::ordered_json::parse(text.toStdString());
    if (!json.is_object())
        throw AppError(QStringLiteral("%1 is not a JSON object").arg(key));
    // Every value must be a number; whole amounts read back as doubles so
    // they are written again with a decimal point.
    for (auto& [k, v] : json.items())
        v = v.get<double>();
    return json;
}

double parsedAmount(const nlohmann::ordered_json& line, const char* key)
{
    return line.contains(key) ? JsonText::numberOrZero(JsonText::of(line.at(key))) : 0.0;
}
} // namespace

QList<PriceRun> priceRuns(const QList<double>& prices)
{
    QList<PriceRun> runs;
    for (const double price : prices) {
        if (!runs.isEmpty() && runs.last().price == price)
            ++runs.last().count;
        else
            runs.append(PriceRun{1, price});
    }
    if (runs.isEmpty())
        runs.append(PriceRun{});
    return runs;
}

void addToAmounts(AmountList& sums, const QString& key, double amount)
{
    auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == key; });
    if (it == sums.end())
        sums.emplace_back(key, amount);
    else
        it->second += amount;
}

void TransactionService::addToDetails(const QString& key, const QString& entry, double amount)
{
    auto json = readObject(m_prefs, key);
    const std::string name = entry.toStdString();
    const double previous = json.contains(name) ? json[name].get<double>() : 0.0;
    json[name] = previous + amount;
    m_prefs.setString(key, QString::fromStdString(json.dump()));
}

static bool readsAs(const PreferenceStore& prefs, const QString& key)
{
    if (!prefs.storedRow(key))
        return true;
    try {
        if (key == kTotal)
            return prefs.getDouble(key).has_value();
        if (key == kDailySales)
            return prefs.getStringList(key).has_value();
        readObject(prefs, key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString TransactionService::repairDamagedKeys()
{
    static const QList<QPair<QString, QString>> keys = {
        {kPayments, QStringLiteral("incassi per pagamento")},
        {kVat, QStringLiteral("incassi per aliquota")},
        {kDailySales, QStringLiteral("vendite del giorno")},
        {kTotal, QStringLiteral("totale del giorno")},
    };
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList damaged, backups;
    for (const auto& [key, label] : keys) {
        if (readsAs(m_prefs, key))
            continue;
        const auto row = m_prefs.storedRow(key);
        const QString backupKey = key + QStringLiteral("_backup_") + stamp;
        logErrorToFile(QStringLiteral("Incassi: la chiave \"%1\" non si legge (tipo %2, valore \"%3\"), riparte da "
                                      "zero; copia in %4")
                           .arg(key, row->type, row->value, backupKey),
            std::nullopt);
        // The copy is written before the key starts afresh: a stop in
        // between leaves the original where it was.
        m_prefs.setString(backupKey, row->value);
        if (key == kTotal) {
            double sum = 0.0;
            for (const auto& [label, amount] : readDetails(m_prefs, kPayments))
                sum += amount;
            m_prefs.setDouble(kTotal, sum);
            if (m_notifier)
                m_notifier->setValue(sum);
        } else if (key == kDailySales) {
            m_prefs.setStringList(key, {});
        } else {
            m_prefs.setString(key, QStringLiteral("{}"));
        }
        damaged << label;
        backups << backupKey;
    }
    if (damaged.isEmpty())
        return QString();
    const QString notice
        = QStringLiteral("Incassi danneggiati, ripartono da zero: %1. I dati originali sono conservati "
                         "nelle preferenze come %2.")
              .arg(damaged.join(QStringLiteral(", ")), backups.join(QStringLiteral(", ")));
    if (m_repairListener)
        m_repairListener(notice);
    return notice;
}

void TransactionService::addTransaction(double amount, const QString& paymentLabel, const QString& vatKey)
{
    repairDamagedKeys();
    Takings takings(m_prefs);
    takings.setLastTotalDate(QDate::currentDate());
    const double total = takings.dailyTotal() + amount;
    takings.setDailyTotal(total);

    addToDetails(kPayments, paymentLabel, amount);
    addToDetails(kVat, vatKey, amount);

    if (m_notifier)
        m_notifier->setValue(total);
}

void TransactionService::recordElementi(const nlohmann::ordered_json& lines, const QString& paymentLabel, double sign)
{
    AmountList sums;
    for (const auto& line : lines) {
        const QString key
            = JsonText::of(line.contains("aliquotaIVA") ? line.at("aliquotaIVA") : nlohmann::ordered_json())
            + QStringLiteral("%");
        addToAmounts(sums, key, parsedAmount(line, "imponibile") + parsedAmount(line, "importoIVA"));
    }
    for (const auto& [key, sum] : sums)
        addTransaction(sign * sum, paymentLabel, key);
}

AmountList TransactionService::readDetails(const PreferenceStore& prefs, const QString& key)
{
    AmountList list;
    const auto json = readObject(prefs, key);
    for (const auto& [k, v] : json.items())
        list.emplace_back(QString::fromStdString(k), v.get<double>());
    return list;
}

DailyDetails TransactionService::getDailyDetails(const PreferenceStore& prefs)
{
    return DailyDetails{readDetails(prefs, kPayments), readDetails(prefs, kVat)};
}

QString TransactionService::rtVatKey(const std::optional<QString>& vatCode)
{
    if (!vatCode)
        return QStringLiteral("22%");
    static const QRegularExpression re(QStringLiteral("(N\\d+|\\d+(?:\\.\\d+)?%?)"));
    const auto match = re.match(*vatCode);
    return match.hasMatch() ? match.captured(1) : *vatCode;
}

void TransactionService::processElementiContabiliAndAddTransactions(
    const nlohmann::ordered_json& elementiContabili, const QString& paymentLabel)
{
    recordElementi(elementiContabili, paymentLabel, 1.0);
}

void TransactionService::undoReceipt(const nlohmann::ordered_json& document)
{
    if (!document.is_object() || document.empty())
        throw AppError(QStringLiteral("Scontrino non trovato"));
    const auto dc = document.value("documentoCommerciale", nlohmann::ordered_json::object());
    const auto lines = dc.value("elementiContabili", nlohmann::ordered_json::array());
    const auto payments = dc.value("vendita", nlohmann::ordered_json::array());
    processElementiContabiliAndAddTransactionsUndo(
        lines, descrizioneTipoPagamento(determinaDescrizionePagamento(payments)));
    addCashRounding(-cashRoundingOf(payments, dc.value("ammontareComplessivo", nlohmann::ordered_json())));
}

void TransactionService::addCashRounding(double amount)
{
    Takings(m_prefs).addCashRounding(amount);
}

double cashRoundingOf(const nlohmann::ordered_json& vendita, const nlohmann::ordered_json& ammontareComplessivo)
{
    if (!vendita.is_array())
        return 0.0;
    for (const auto& entry : vendita) {
        const double paid = JsonText::numberOrZero(JsonText::member(entry, "importo"));
        if (paid == 0)
            continue;
        if (JsonText::member(entry, "tipo") != QLatin1String("PC"))
            return 0.0;
        bool ok = false;
        const double total = JsonText::of(ammontareComplessivo).trimmed().toDouble(&ok);
        return ok ? paid - total : 0.0;
    }
    return 0.0;
}

void TransactionService::processElementiContabiliAndAddTransactionsUndo(
    const nlohmann::ordered_json& elementiContabili, const QString& paymentLabel)
{
    recordElementi(elementiContabili, paymentLabel, -1.0);
}

void TransactionService::processBucketAndAddTransactions(
    const Bucket& bucket, const QString& paymentLabel, const QHash<QString, QString>& vatCodes)
{
    repairDamagedKeys();
    AmountList sums;
    QStringList newItems;
    for (const auto& [name, prices] : bucket) {
        const auto code = vatCodes.contains(name) ? std::optional<QString>(vatCodes.value(name)) : std::nullopt;
        const QString key = rtVatKey(code);
        for (const auto& run : priceRuns(prices)) {
            addToAmounts(sums, key, double(run.count) * run.price);
            newItems << QString::fromStdString(SoldItem{name, run.count, run.price, key}.toJson().dump());
        }
    }
    m_prefs.setStringList(kDailySales, m_prefs.getStringList(kDailySales).value_or(QStringList()) + newItems);

    for (const auto& [key, sum] : sums)
        addTransaction(sum, paymentLabel, key);
}

QString descrizioneTipoPagamento(const QString& code)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("PC"), QStringLiteral("Contanti")},
        {QStringLiteral("PE"), QStringLiteral("Elettronico")},
        {QStringLiteral("TR"), QStringLiteral("Ticket")},
        {QStringLiteral("NR_EF"), QStringLiteral("Non fiscale")},
        {QStringLiteral("NR_PS"), QStringLiteral("Prestazioni Sanitarie")},
        {QStringLiteral("NR_CS"), QStringLiteral("Corrispettivi Sospesi")},
    };
    return labels.value(code, QStringLiteral("Tipo di pagamento sconosciuto"));
}

QString determinaDescrizionePagamento(const nlohmann::ordered_json& vendita)
{
    static const char* const order[] = {"PE", "PC", "TR", "NR_EF", "NR_PS", "NR_CS"};
    if (vendita.is_array()) {
        for (const char* code : order) {
            for (const auto& line : vendita) {
                if (!line.is_object() || !line.contains("tipo") || JsonText::of(line.at("tipo")) != QLatin1String(code))
                    continue;
                if (parsedAmount(line, "importo") > 0)
                    return QString::fromLatin1(code);
            }
        }
    }
    return QStringLiteral("Sconosciuto");
}
