#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Catalogue;
class PreferenceStore;

// Labels printed by a shop scale: EAN-13 codes of the in-store range (they
// start with 2) that carry an item code and then the price in cents or the
// weight in grams, ended by the check digit.
//
// A pattern is written as the 13 digits of the label: the fixed leading
// digits (at least the 2), a run of I (the item code, 4 to 6 digits), a run
// of P (price in cents) or W (weight in grams) of 4 or 5 digits, then C.
// "21IIIIIPPPPPC" and "28IIIIIWWWWWC" are the usual ones. The short form
// of twelve characters, "2IIIIIPPPPPC", leaves the second digit free: any
// of 21 to 29.
struct ScalePattern {
    enum class Kind { Price, Weight };

    QString prefix; // the fixed leading digits
    bool anySecondDigit = false; // the short form: one digit 1-9 after the prefix
    int itemDigits = 0;
    int valueDigits = 0;
    Kind kind = Kind::Price;

    // None when the text is not a pattern as described above.
    static std::optional<ScalePattern> parse(const QString& text);
    QString text() const;
};

// The check digit of the first twelve digits of an EAN-13 (weights 1 and 3
// from the left). -1 when they are not twelve digits.
int ean13CheckDigit(QStringView first12);

// What a label says, before its item is looked up.
struct ScaleLabel {
    qint64 itemCode = 0;
    ScalePattern::Kind kind = ScalePattern::Kind::Price;
    qint64 value = 0; // cents or grams
};

// The label read by the first pattern whose leading digits it has. None
// when the code is not 13 digits or no pattern fits it; badCheckDigit is
// set when a pattern fits but the last digit is wrong.
std::optional<ScaleLabel> readScaleLabel(
    const QString& code, const QList<ScalePattern>& patterns, bool* badCheckDigit = nullptr);

// Grams times euros per kg, in cents, rounded to the cent with halves away
// from zero.
qint64 weighedCents(qint64 grams, double pricePerKg);

// "0,365 kg × €12,90/kg".
QString weightNote(qint64 grams, double pricePerKg);

// A scanned scale label resolved against the catalogue.
struct ScaleSale {
    enum class Outcome {
        NotScale, // no pattern fits: the code is an ordinary barcode
        BadCheckDigit,
        UnknownItem, // no item with a price holds the item code
        Sold,
    };
    Outcome outcome = Outcome::NotScale;
    ScaleLabel label;
    QString item;
    double price = 0; // euros of this one unit
    QString note; // the weight, for the cart line; empty for a priced label
    // Several items hold the item code: the cashier picks (price and note
    // hold for any of them only when the label is priced).
    QStringList holders;
};

ScaleSale readScaleSale(const QString& code, const QList<ScalePattern>& patterns, const Catalogue& catalogue);
// The unit of one of the holders of a weighed label (its own price per kg).
ScaleSale scaleSaleFor(const ScaleLabel& label, const QString& item, const Catalogue& catalogue);

// The patterns the shop set up, stored under "scale_patterns" (texts of
// patterns, those that do not parse are skipped).
QList<ScalePattern> storedScalePatterns(const PreferenceStore& store);
// Stores the patterns of the texts. Returns the texts that are not patterns
// (nothing is stored then).
QStringList storeScalePatterns(PreferenceStore& store, const QStringList& texts);
