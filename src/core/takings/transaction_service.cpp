#include "transaction_service.h"

#include "common/app_error.h"
#include "common/json_text.h"
#include "daily_total_notifier.h"
#include "storage/preference_store.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

namespace
{
const QString kTotal = QStringLiteral("daily_total");
const QString kPayments = QStringLiteral("daily_payment_details");
const QString kVat = QStringLiteral("daily_vat_details");
const QString kLastDate = QStringLiteral("last_total_date");
const QString kDailySales = QStringLiteral("dailySales");

nlohmann::ordered_json readObject(const QString& key)
{
    const QString text = PreferenceStore::instance().getString(key).value_or(QStringLiteral("{}"));
    auto json = nlohmann::ordered_json::parse(text.toStdString());
    if (!json.is_object())
        throw AppError(QStringLiteral("%1 is not a JSON object").arg(key));
    // Every value must be a number; whole amounts read back as doubles so
    // they are written again with a decimal point.
    for (auto& [k, v] : json.items())
        v = v.get<double>();
    return json;
}

// Adds into one detail object; read, change and write happen without a
// suspension point in between.
void addToDetails(const QString& key, const QString& entry, double amount)
{
    auto json = readObject(key);
    const std::string name = entry.toStdString();
    const double previous = json.contains(name) ? json[name].get<double>() : 0.0;
    json[name] = previous + amount;
    PreferenceStore::instance().setString(key, QString::fromStdString(json.dump()));
}

double parsedAmount(const nlohmann::ordered_json& line, const char* key)
{
    return line.contains(key) ? JsonText::numberOrZero(JsonText::of(line.at(key))) : 0.0;
}

QCoro::Task<> recordElementi(nlohmann::ordered_json lines, QString paymentLabel, double sign)
{
    AmountList sums;
    for (const auto& line : lines) {
        const QString key
            = JsonText::of(line.contains("aliquotaIVA") ? line.at("aliquotaIVA") : nlohmann::ordered_json())
            + QStringLiteral("%");
        const double amount = parsedAmount(line, "imponibile") + parsedAmount(line, "importoIVA");
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == key; });
        if (it == sums.end())
            sums.emplace_back(key, amount);
        else
            it->second += amount;
    }
    for (const auto& [key, sum] : sums)
        co_await TransactionService::addTransaction(sign * sum, paymentLabel, key);
}
} // namespace

QCoro::Task<> TransactionService::addTransaction(double amount, QString paymentLabel, QString vatKey)
{
    auto& prefs = PreferenceStore::instance();
    const QDate today = QDate::currentDate();
    prefs.setString(kLastDate, QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day()));

    const double total = prefs.getDouble(kTotal).value_or(0.0) + amount;
    prefs.setDouble(kTotal, total);

    addToDetails(kPayments, paymentLabel, amount);
    addToDetails(kVat, vatKey, amount);

    DailyTotalNotifier::instance().setValue(total);
    co_return;
}

AmountList TransactionService::readDetails(const QString& key)
{
    AmountList list;
    const auto json = readObject(key);
    for (const auto& [k, v] : json.items())
        list.emplace_back(QString::fromStdString(k), v.get<double>());
    return list;
}

QCoro::Task<DailyDetails> TransactionService::getDailyDetails()
{
    co_return DailyDetails{readDetails(kPayments), readDetails(kVat)};
}

QString TransactionService::rtVatKey(const std::optional<QString>& vatCode)
{
    if (!vatCode)
        return QStringLiteral("22%");
    static const QRegularExpression re(QStringLiteral("(N\\d+|\\d+%?)"));
    const auto match = re.match(*vatCode);
    return match.hasMatch() ? match.captured(1) : *vatCode;
}

QCoro::Task<> processElementiContabiliAndAddTransactions(nlohmann::ordered_json elementiContabili, QString paymentLabel)
{
    co_await recordElementi(std::move(elementiContabili), std::move(paymentLabel), 1.0);
}

QCoro::Task<> processElementiContabiliAndAddTransactionsUndo(
    nlohmann::ordered_json elementiContabili, QString paymentLabel)
{
    co_await recordElementi(std::move(elementiContabili), std::move(paymentLabel), -1.0);
}

QCoro::Task<> processBucketAndAddTransactions(Bucket bucket, QString paymentLabel, QHash<QString, QString> vatCodes)
{
    AmountList sums;
    QStringList newItems;
    for (const auto& [name, prices] : bucket) {
        const auto code = vatCodes.contains(name) ? std::optional<QString>(vatCodes.value(name)) : std::nullopt;
        const QString key = TransactionService::rtVatKey(code);
        const qint64 quantity = prices.size();
        const double unitPrice = prices.isEmpty() ? 0.0 : prices.first();
        const double amount = double(quantity) * unitPrice;
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == key; });
        if (it == sums.end())
            sums.emplace_back(key, amount);
        else
            it->second += amount;
        newItems << QString::fromStdString(SoldItem{name, quantity, unitPrice, key}.toJson().dump());
    }
    auto& prefs = PreferenceStore::instance();
    prefs.setStringList(kDailySales, prefs.getStringList(kDailySales).value_or(QStringList()) + newItems);

    for (const auto& [key, sum] : sums)
        co_await TransactionService::addTransaction(sum, paymentLabel, key);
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
