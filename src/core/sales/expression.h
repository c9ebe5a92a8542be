#pragma once

#include <QString>
#include <optional>

// Evaluates the arithmetic of the price calculator: decimal numbers with a
// point, "*" and "/" from left to right. Anything else, an incomplete
// expression ("5*") or a result that is not finite gives no number.
std::optional<double> evaluateExpression(const QString& expression);
