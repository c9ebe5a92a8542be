/*
 * Splits the 13 digits of a scale label into an item code and a price or weight, and turns them
 * into a sale priced from the catalogue. Patterns are parsed from stored texts; readScaleSale
 * tries them through readScaleLabel, looks for priced items holding the code, and has scaleSaleFor
 * work out the amount. Failures come back as an empty optional or an outcome, not as exceptions.
 * The order of the patterns matters, since the first whose leading digits fit decides.
 */
#include "scale_barcode.h"

#include "catalogue.h"
#include "common/fixed.h"
#include "storage/preference_store.h"

#include <cmath>

namespace
{
const QString kPatternsKey = QStringLiteral("scale_patterns");
constexpr int kEanLength = 13;

int runOf(const QString& text, int from, QChar c)
{
    int n = 0;
    while (from + n < text.size() && text.at(from + n) == c)
        ++n;
    return n;
}

// Accepts ASCII digits alone, which the arithmetic on '0' relies on. Empty text passes, so callers
// make sure of the length themselves.
bool allDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

std::optional<ScalePattern> ScalePattern::parse(const QString& raw)
{
    const QString text = raw.trimmed().toUpper();
    // Length tells the forms apart: "2IIIIIPPPPPC" has twelve characters and is short, while
    // "2IIIIIIPPPPPC" has thirteen and is a full pattern with the fixed prefix "2" and six item
    // digits.
    const bool shortForm = text.size() == kEanLength - 1 && text.startsWith(QStringLiteral("2I"));
    if ((text.size() != kEanLength && !shortForm) || !text.startsWith(QLatin1Char('2'))
        || !text.endsWith(QLatin1Char('C')))
        return std::nullopt;
    int i = 0;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    ScalePattern p;
    p.prefix = text.left(i);
    p.anySecondDigit = shortForm;
    // isDigit above also accepts digits of other scripts, which no label could match.
    if (!allDigits(p.prefix))
        return std::nullopt;
    p.itemDigits = runOf(text, i, QLatin1Char('I'));
    i += p.itemDigits;
    if (i >= text.size())
        return std::nullopt;
    const QChar kind = text.at(i);
    if (kind != QLatin1Char('P') && kind != QLatin1Char('W'))
        return std::nullopt;
    p.kind = kind == QLatin1Char('P') ? Kind::Price : Kind::Weight;
    p.valueDigits = runOf(text, i, kind);
    i += p.valueDigits;
    // The position must have reached the final C, so nothing can stand between the value run and
    // it. "21IIIIIPPPPPC" gets there with 2 + 5 + 5 = 12.
    if (p.itemDigits < 4 || p.itemDigits > 6 || p.valueDigits < 4 || p.valueDigits > 5 || i != text.size() - 1)
        return std::nullopt;
    return p;
}

// The free second digit is not written out, so a short pattern gives twelve characters again and
// parses back as short.
QString ScalePattern::text() const
{
    return prefix + QString(itemDigits, QLatin1Char('I'))
        + QString(valueDigits, kind == Kind::Price ? QLatin1Char('P') : QLatin1Char('W')) + QLatin1Char('C');
}

int ean13CheckDigit(QStringView first12)
{
    if (first12.size() != kEanLength - 1 || !allDigits(first12))
        return -1;
    int sum = 0;
    for (int i = 0; i < first12.size(); ++i)
        sum += (first12.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    // For 211234501299 the weighted sum is 75, giving 5. The outer remainder turns 10 into 0 when
    // the sum is a multiple of ten.
    return (10 - sum % 10) % 10;
}

std::optional<ScaleLabel> readScaleLabel(const QString& raw, const QList<ScalePattern>& patterns, bool* badCheckDigit)
{
    if (badCheckDigit)
        *badCheckDigit = false;
    const QString code = raw.trimmed();
    if (code.size() != kEanLength || !allDigits(code))
        return std::nullopt;
    for (const ScalePattern& p : patterns) {
        if (!code.startsWith(p.prefix))
            continue;
        int itemAt = int(p.prefix.size());
        if (p.anySecondDigit) {
            // A zero here passes the code on to later patterns instead of rejecting it.
            if (code.at(itemAt) == QLatin1Char('0'))
                continue;
            ++itemAt;
        }
        // The check digit covers the whole code whatever the pattern, so trying further patterns
        // after a mismatch would be pointless.
        if (ean13CheckDigit(QStringView(code).left(kEanLength - 1)) != code.back().unicode() - '0') {
            if (badCheckDigit)
                *badCheckDigit = true;
            return std::nullopt;
        }
        ScaleLabel label;
        label.kind = p.kind;
        // With "21IIIIIPPPPPC", 2112345012995 gives item 12345 and value 1299. Leading zeros
        // vanish, so 00042 matches the barcode 42.
        label.itemCode = code.mid(itemAt, p.itemDigits).toLongLong();
        label.value = code.mid(itemAt + p.itemDigits, p.valueDigits).toLongLong();
        return label;
    }
    return std::nullopt;
}

qint64 weighedCents(qint64 grams, double pricePerKg)
{
    // Whole cents per kg first (the price list is in cents), then one
    // rounding of the exact product.
    const qint64 centsPerKg = std::llround(pricePerKg * 100.0);
    const qint64 milliCents = grams * centsPerKg;
    // 365 g at 12.90 is 365 × 1290 = 470850 thousandths of a cent: 470 whole and 850 left, so 471.
    // The remainder has the sign of the product, hence the separate test for negative amounts.
    const qint64 whole = milliCents / 1000;
    const qint64 rest = milliCents % 1000;
    if (rest >= 500)
        return whole + 1;
    if (rest <= -500)
        return whole - 1;
    return whole;
}

namespace
{
QString commaDecimals(double value, int decimals)
{
    return toFixed(value, decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}
} // namespace

QString weightNote(qint64 grams, double pricePerKg)
{
    return commaDecimals(double(grams) / 1000.0, 3) + QStringLiteral(" kg × €") + commaDecimals(pricePerKg, 2)
        + QStringLiteral("/kg");
}

// Even a label that carries its own price needs an item with a positive catalogue price. The label
// and holders fields stay at their defaults; readScaleSale fills them in.
ScaleSale scaleSaleFor(const ScaleLabel& label, const QString& item, const Catalogue& catalogue)
{
    ScaleSale sale;
    const auto* price = catalogue.itemPrices().find(item);
    if (!price || !*price || **price <= 0) {
        sale.outcome = ScaleSale::Outcome::UnknownItem;
        return sale;
    }
    sale.outcome = ScaleSale::Outcome::Sold;
    sale.item = item;
    if (label.kind == ScalePattern::Kind::Price) {
        sale.price = double(label.value) / 100.0;
    } else {
        sale.price = double(weighedCents(label.value, **price)) / 100.0;
        sale.note = weightNote(label.value, **price);
    }
    return sale;
}

ScaleSale readScaleSale(const QString& code, const QList<ScalePattern>& patterns, const Catalogue& catalogue)
{
    bool bad = false;
    const auto label = readScaleLabel(code, patterns, &bad);
    ScaleSale sale;
    if (!label) {
        sale.outcome = bad ? ScaleSale::Outcome::BadCheckDigit : ScaleSale::Outcome::NotScale;
        return sale;
    }
    QStringList holders;
    // Code 0 is not looked up, so an item whose barcode is 0 cannot match.
    if (label->itemCode != 0)
        for (const auto& entry : catalogue.barCodes())
            if (entry.value() == label->itemCode) {
                const auto* price = catalogue.itemPrices().find(entry.key());
                // Items without a positive price are left out, so they neither take the sale nor
                // make the code ambiguous.
                if (price && *price && **price > 0)
                    holders << entry.key();
            }
    if (holders.isEmpty()) {
        sale.label = *label;
        sale.outcome = ScaleSale::Outcome::UnknownItem;
        return sale;
    }
    sale = scaleSaleFor(*label, holders.first(), catalogue);
    // Set after the call above, which replaces the whole sale. With several holders, the amount is
    // that of the first in barcode map order.
    sale.label = *label;
    if (holders.size() > 1)
        sale.holders = holders;
    return sale;
}

QList<ScalePattern> storedScalePatterns(const PreferenceStore& store)
{
    QList<ScalePattern> patterns;
    for (const QString& text : store.getStringList(kPatternsKey).value_or(QStringList()))
        if (const auto p = ScalePattern::parse(text))
            patterns << *p;
    return patterns;
}

// All or nothing: one bad text leaves the stored patterns as they were. Blank texts are ignored,
// so a list of blanks stores an empty list. Good ones are saved in the form text() gives, trimmed
// and in capitals.
QStringList storeScalePatterns(PreferenceStore& store, const QStringList& texts)
{
    QStringList bad;
    QStringList good;
    for (const QString& text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        if (const auto p = ScalePattern::parse(text))
            good << p->text();
        else
            bad << text.trimmed();
    }
    if (bad.isEmpty())
        store.setStringList(kPatternsKey, good);
    return bad;
}
