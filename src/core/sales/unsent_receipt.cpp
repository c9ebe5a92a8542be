#include "unsent_receipt.h"

#include "common/app_error.h"

#include <QRegularExpression>
#include <algorithm>

UnsentReceipt UnsentReceipt::create(QList<CartItemModel> lines, QString paymentMethod,
    std::optional<QHash<QString, QString>> vatCodes, std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(now.time_since_epoch()).count();
    UnsentReceipt r;
    // The id and the timestamp are read from the clock separately, as two
    // reads would be; here both come from the same instant.
    r.id = QString::number(us / 1000);
    r.timestamp = QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime);
    r.timestampMicros = int(us % 1000);
    r.cartItems = std::move(lines);
    r.paymentMethod = std::move(paymentMethod);
    r.vatCodes = std::move(vatCodes);
    return r;
}

QString UnsentReceipt::isoTimestamp() const
{
    QString text = timestamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (timestampMicros != 0)
        text += QStringLiteral("%1").arg(timestampMicros, 3, 10, QLatin1Char('0'));
    return text;
}

QString UnsentReceipt::displayTimestamp() const
{
    return isoTimestamp().replace(QLatin1Char('T'), QLatin1Char(' '));
}

nlohmann::ordered_json UnsentReceipt::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id.toStdString();
    json["timestamp"] = isoTimestamp().toStdString();
    auto lines = nlohmann::ordered_json::array();
    for (const auto& line : cartItems)
        lines.push_back(line.toJson());
    json["cartItems"] = std::move(lines);
    json["paymentMethod"] = paymentMethod.toStdString();
    if (vatCodes) {
        // In the order of the lines, so the stored text is stable.
        auto codes = nlohmann::ordered_json::object();
        for (const auto& line : cartItems)
            if (const auto it = vatCodes->constFind(line.name); it != vatCodes->constEnd())
                codes[line.name.toStdString()] = it->toStdString();
        json["vatCodes"] = std::move(codes);
    }
    if (postedAt)
        json["postedAt"] = postedAt->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    return json;
}

namespace
{
// ISO 8601 local date and time: seconds optional, any number of fraction
// digits, no zone designator.
bool parseIso(const QString& text, QDateTime& when, int& micros)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    const QString fraction = (m.captured(5) + QStringLiteral("000000")).left(6);
    const int us = fraction.toInt();
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), us / 1000);
    if (!date.isValid() || !time.isValid())
        return false;
    when = QDateTime(date, time, Qt::LocalTime);
    micros = us % 1000;
    return when.isValid();
}
} // namespace

UnsentReceipt UnsentReceipt::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        throw AppError(QStringLiteral("Scontrino non inviato non valido"));
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string())
        throw AppError(QStringLiteral("Scontrino non inviato senza \"id\""));
    const auto stamp = json.find("timestamp");
    if (stamp == json.end() || !stamp->is_string())
        throw AppError(QStringLiteral("Scontrino non inviato senza \"timestamp\""));
    UnsentReceipt r;
    r.id = QString::fromStdString(id->get<std::string>());
    const QString stampText = QString::fromStdString(stamp->get<std::string>());
    if (!parseIso(stampText, r.timestamp, r.timestampMicros))
        throw AppError(QStringLiteral("Data non valida: ") + stampText);
    const auto lines = json.find("cartItems");
    if (lines == json.end() || !lines->is_array())
        throw AppError(QStringLiteral("Scontrino non inviato senza \"cartItems\""));
    for (const auto& line : *lines)
        r.cartItems.append(CartItemModel::fromJson(line));
    if (const auto method = json.find("paymentMethod"); method != json.end() && method->is_string())
        r.paymentMethod = QString::fromStdString(method->get<std::string>());
    if (const auto codes = json.find("vatCodes"); codes != json.end() && codes->is_object()) {
        QHash<QString, QString> map;
        for (const auto& [name, code] : codes->items())
            if (code.is_string())
                map.insert(QString::fromStdString(name), QString::fromStdString(code.get<std::string>()));
        r.vatCodes = std::move(map);
    }
    if (const auto posted = json.find("postedAt"); posted != json.end() && posted->is_string()) {
        QDateTime when;
        int micros = 0;
        // Unreadable, it still counts as posted: the sale is never sent blindly.
        if (!parseIso(QString::fromStdString(posted->get<std::string>()), when, micros))
            when = r.timestamp;
        r.postedAt = when;
    }
    return r;
}

double UnsentReceipt::total() const
{
    return totalOf(cartItems);
}

QList<CartItemModel> UnsentReceipt::linesToSend() const
{
    QList<CartItemModel> lines;
    for (const auto& line : cartItems) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.name == line.name; });
        if (it == lines.end())
            lines.append(line);
        else
            it->prices = line.prices;
    }
    return lines;
}

QHash<QString, QString> UnsentReceipt::vatCodesToSend(const QHash<QString, QString>& catalogueCodes) const
{
    QHash<QString, QString> codes;
    for (const auto& line : linesToSend()) {
        QString code = QStringLiteral("22%");
        if (vatCodes && vatCodes->contains(line.name))
            code = vatCodes->value(line.name);
        else if (catalogueCodes.contains(line.name))
            code = catalogueCodes.value(line.name);
        codes.insert(line.name, code);
    }
    return codes;
}

QString paymentCodeForLabel(const QString& label)
{
    const QString lower = label.toLower();
    if (lower == QLatin1String("elettronico"))
        return QStringLiteral("PE");
    if (lower == QLatin1String("contanti"))
        return QStringLiteral("PC");
    if (lower == QLatin1String("ticket"))
        return QStringLiteral("TR");
    return QStringLiteral("UNKNOWN");
}
