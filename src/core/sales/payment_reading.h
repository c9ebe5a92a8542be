#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The ledger label of an RT answer: "1T" -> "Contanti", "2T" -> "Elettronico",
// anything else "Sconosciuto" (compared in upper case).
QString getReadablePaymentMethod(const QString& answer);

// What checkout reads from an accepted document's payment entries
// ("vendita"): the amount paid (the first entry whose amount is not 0), the
// cash rounding (paid − ammontareComplessivo for "PC") and the label, which
// for a payment other than "PC" or "PE" becomes the entry's own code.
struct PaymentReading {
    QString label;
    double amountPaid = 0.0;
    double rounding = 0.0;
};
PaymentReading readPayment(const nlohmann::ordered_json& vendita, const nlohmann::ordered_json& ammontareComplessivo);
