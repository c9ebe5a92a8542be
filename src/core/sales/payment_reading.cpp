/*
 * Turns payment data into ledger labels and amounts: one function maps an RT payment line to a
 * label, another reads a document's payment entries, and two work out cash due and change. They
 * share no state, and the change is computed from the rounded cash due.
 */
#include "payment_reading.h"

#include "common/app_error.h"
#include "common/fixed.h"
#include "common/json_text.h"
#include "takings/transaction_service.h"

#include <cmath>

QString getReadablePaymentMethod(const QString& kind, const QString& answer)
{
    const QString upper = answer.toUpper();
    // Only the answer is upper-cased; kind must match "epson" exactly, or "3T" reads as unknown.
    if (upper == QLatin1String("1T"))
        return QStringLiteral("Contanti");
    // Card takings are electronic on both kinds; "epson" writes its card
    // payment as "3T".
    const bool card = upper == QLatin1String("2T") || (kind == QLatin1String("epson") && upper == QLatin1String("3T"));
    return card ? QStringLiteral("Elettronico") : QStringLiteral("Sconosciuto");
}

PaymentReading readPayment(const nlohmann::ordered_json& vendita, const nlohmann::ordered_json& ammontareComplessivo)
{
    PaymentReading reading;
    reading.label = descrizioneTipoPagamento(determinaDescrizionePagamento(vendita));
    // Without an array the label stands, with an empty code and zero amounts.
    if (!vendita.is_array())
        return reading;
    for (const auto& entry : vendita) {
        const double amount = JsonText::numberOrZero(JsonText::member(entry, "importo"));
        if (amount == 0)
            continue;
        reading.amountPaid = amount;
        const QString tipo = JsonText::member(entry, "tipo");
        reading.code = tipo;
        if (tipo == QLatin1String("PC")) {
            // A null total becomes empty text, which fails to parse, so a cash entry without a
            // total throws; other payment types never read it.
            const QString totalText = ammontareComplessivo.is_null() ? QString() : JsonText::of(ammontareComplessivo);
            bool ok = false;
            const double total = totalText.trimmed().toDouble(&ok);
            if (!ok)
                throw AppError(QStringLiteral("Importo del documento non valido: ") + totalText);
            // Paying 10.00 for 9.98 gives 0.02; rounding down gives a negative value.
            reading.rounding = amount - total;
        } else if (tipo != QLatin1String("PE")) {
            reading.label = tipo;
        }
        break;
    }
    return reading;
}

double cashDue(double total)
{
    return roundToFiveCents(total);
}

qint64 changeCents(double total, double received)
{
    // Each side becomes whole cents before subtracting, so no binary fraction survives: 20.00
    // received for 9.98 gives 2000 - 1000 = 1000.
    return std::llround(received * 100.0) - std::llround(cashDue(total) * 100.0);
}
