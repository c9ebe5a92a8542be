#pragma once

#include <QString>
#include <optional>

// Evaluates the arithmetic of the price calculator: decimal numbers with a
// point (at most one per number), "*" and "/" from left to right, each
// operator between two numbers. Anything else, an incomplete
// expression ("5*") or a result that is not finite gives no number.
std::optional<double> evaluateExpression(const QString& expression);
