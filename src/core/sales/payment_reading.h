#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The ledger label of an RT payment line on a printer kind (compared in
// upper case): "1T" -> "Contanti"; "2T", and the card line "3T" of "epson",
// -> "Elettronico"; anything else "Sconosciuto".
QString getReadablePaymentMethod(const QString& kind, const QString& answer);

// What checkout reads from an accepted document's payment entries
// ("vendita"): the amount paid (the first entry whose amount is not 0), the
// cash rounding (paid − ammontareComplessivo for "PC") and the label, which
// for a payment other than "PC" or "PE" becomes the entry's own code.
struct PaymentReading {
    QString label;
    // The "tipo" of that entry ("PC" for cash), empty without one.
    QString code;
    double amountPaid = 0.0;
    double rounding = 0.0;
};
PaymentReading readPayment(const nlohmann::ordered_json& vendita, const nlohmann::ordered_json& ammontareComplessivo);

// What a cash customer pays for a total: rounded to 0.05, as the document
// of a cash sale says.
double cashDue(double total);
// The change for the cash handed over, in cents (negative when it is short
// of what is due). It is given back from the drawer and is neither paid nor
// taken in.
qint64 changeCents(double total, double received);
