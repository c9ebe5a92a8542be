#include "receipt_preview.h"

#include "common/fixed.h"
#include "common/json_text.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace
{
using Json = nlohmann::ordered_json;

Json listOr(const Json& object, const char* key)
{
    if (object.is_object() && object.contains(key) && object.at(key).is_array())
        return object.at(key);
    return Json::array();
}

// A JSON value (text or number) read as a decimal number.
std::optional<double> decimal(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    bool ok = false;
    const double value = JsonText::of(object.at(key)).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}
} // namespace

ReceiptPreview ReceiptPreview::derive(const Receipt& receipt, const Json& document)
{
    ReceiptPreview p;
    const Json dc = document.is_object() ? document.value("documentoCommerciale", Json::object()) : Json::object();
    p.lines = listOr(dc, "elementiContabili");
    p.payments = listOr(dc, "vendita");
    p.paymentDescription = QStringLiteral("Non specificato");
    for (const auto& entry : p.payments) {
        const double amount = decimal(entry, "importo").value_or(0.0);
        if (amount == 0.0)
            continue;
        p.amountPaid = amount;
        const QString tipo = JsonText::member(entry, "tipo");
        if (tipo == QLatin1String("PC")) {
            p.paymentDescription = QStringLiteral("Contanti");
            // A document total that does not read falls back to the one the
            // search listed, so the row stays a rounding and not the whole sum.
            const double total = decimal(dc, "ammontareComplessivo").value_or(receipt.ammontareComplessivo);
            // In cents: 9.40 - 9.39 is 0.01000000000000067 in doubles.
            p.rounding = toFixed(amount - total, 2).toDouble();
        } else if (tipo == QLatin1String("PE")) {
            p.paymentDescription = QStringLiteral("Elettronico");
        } else {
            p.paymentDescription = tipo;
        }
        break;
    }
    if (dc.contains("cfCessionarioCommittente") && !dc.at("cfCessionarioCommittente").is_null())
        p.lotteryCode = JsonText::of(dc.at("cfCessionarioCommittente"));
    p.vatTotal = vatTotalOf(p.lines);
    return p;
}

double ReceiptPreview::vatTotalOf(const Json& lines)
{
    double total = 0.0;
    for (const auto& line : lines)
        total += toFixed(decimal(line, "importoIVA").value_or(0.0), 2).toDouble();
    return total;
}

QList<ReceiptPreview::LineRow> ReceiptPreview::lineRows() const
{
    QList<LineRow> rows;
    for (const auto& line : lines)
        rows << LineRow{JsonText::member(line, "descrizioneProdotto"), decimal(line, "totale").value_or(0.0)};
    return rows;
}

QString ReceiptPreview::roundingText() const
{
    return (rounding >= 0 ? QStringLiteral("+") : QString()) + amountText(rounding);
}

QString ReceiptPreview::amountText(double value)
{
    return toFixed(value, 2) + QStringLiteral(" EUR");
}

QString ReceiptPreview::kindText(const Receipt& receipt)
{
    return receipt.isVoid() ? QStringLiteral("di annullamento") : QStringLiteral("di vendita o prestazione");
}

QString ReceiptPreview::screenDate(const QString& data)
{
    const qsizetype blank = data.indexOf(QLatin1Char(' '));
    return blank < 0 ? data : data.left(blank);
}

QString ReceiptPreview::pdfDate(const QString& data)
{
    // A calendar date, then optionally a time (after "T" or a blank) with
    // seconds, fraction and zone; the date is printed as written, whatever
    // the zone.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                                                       "(?:[T ]\\d{2}:\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?"
                                                       "(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const auto match = iso.match(data.trimmed());
    if (!match.hasMatch())
        return data;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return data;
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

std::optional<QString> ReceiptPreview::reference(const Receipt& receipt)
{
    if (receipt.annulli && *receipt.annulli != QLatin1String("A"))
        return receipt.annulli;
    return std::nullopt;
}

QStringList ReceiptPreview::footer(bool typographicApostrophe)
{
    const QChar apostrophe = typographicApostrophe ? QChar(0x2019) : QLatin1Char('\'');
    return {QStringLiteral("Documento commerciale generato mediante"),
        QStringLiteral("procedura web dell'Agenzia delle Entrate"),
        QStringLiteral("in conformità all") + apostrophe + QStringLiteral("art. 2, comma 3"),
        QStringLiteral("del D.Lgs. n.127/2015")};
}

PrintableReceipt ReceiptPreview::printable(const Receipt& receipt)
{
    return {
        receipt.numeroProgressivo, receipt.data, receipt.tipoOperazione, receipt.annulli, receipt.ammontareComplessivo};
}
