#pragma once

#include <QString>

// Decimal text of a double with a fixed number of decimals, rounded from the
// double's exact binary value with halves away from zero (0.125 -> "0.13",
// 1.005 -> "1.00" because 1.005 is really 1.00499999...).
QString toFixed(double value, int decimals);

// The amount rounded to the nearest 0.05, halves away from zero, computed as
// round(value * 20) / 20 in double precision.
double roundToFiveCents(double value);
