#include "fixed.h"

#include <cmath>
#include <cstdio>
#include <string>

QString toFixed(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    const bool negative = std::signbit(value) && value != 0.0;
    // A double has at most 1074 fractional binary digits, so 1100 decimal
    // digits print its exact value; the rounding is then done by hand.
    static thread_local char buffer[1500];
    std::snprintf(buffer, sizeof buffer, "%.1100f", std::fabs(value));
    std::string digits(buffer);
    const auto point = digits.find('.');
    std::string intPart = digits.substr(0, point);
    std::string frac = digits.substr(point + 1);

    std::string kept = intPart + frac.substr(0, decimals);
    const bool roundUp = frac[decimals] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0) {
            if (kept[i] == '9') {
                kept[i] = '0';
                --i;
            } else {
                ++kept[i];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    const size_t intLen = kept.size() - decimals;
    std::string out = kept.substr(0, intLen);
    if (decimals > 0)
        out += '.' + kept.substr(intLen);
    bool allZero = out.find_first_not_of("0.") == std::string::npos;
    if (negative && !allZero)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

double roundToFiveCents(double value)
{
    return std::round(value * 20.0) / 20.0;
}
