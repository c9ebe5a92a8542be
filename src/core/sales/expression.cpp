#include "expression.h"

#include <cmath>
#include <muParser.h>

namespace
{
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// number (op number)*, where a number is digits with at most one point and at
// least one digit ("2.", ".5", "250"), and op is "*" or "/". muparser reads
// far more than this ("1..5" as 1, exponents, functions, constants), so the
// shape is checked here and muparser only evaluates what passed.
bool isWellFormed(const QString& expression)
{
    bool expectNumber = true;
    qsizetype i = 0;
    const qsizetype n = expression.size();
    while (i < n) {
        if (expectNumber) {
            int digits = 0;
            int points = 0;
            while (i < n && (isAsciiDigit(expression[i]) || expression[i] == u'.')) {
                if (expression[i] == u'.')
                    ++points;
                else
                    ++digits;
                ++i;
            }
            if (digits == 0 || points > 1)
                return false;
            expectNumber = false;
        } else {
            if (expression[i] != u'*' && expression[i] != u'/')
                return false;
            ++i;
            expectNumber = true;
        }
    }
    // Empty, or ending on an operator.
    return !expectNumber;
}
} // namespace

std::optional<double> evaluateExpression(const QString& expression)
{
    if (!isWellFormed(expression))
        return std::nullopt;
    try {
        mu::Parser parser;
        parser.SetExpr(expression.toStdString());
        const double value = parser.Eval();
        if (!std::isfinite(value))
            return std::nullopt;
        return value;
    } catch (const mu::Parser::exception_type&) {
        return std::nullopt;
    }
}
