#include "expression.h"

#include <cmath>
#include <muParser.h>

std::optional<double> evaluateExpression(const QString& expression)
{
    // muparser reads a much larger language (functions, constants, comparisons,
    // "," lists); only the calculator's own characters are let through.
    for (QChar c : expression) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'*' && c != u'/')
            return std::nullopt;
    }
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
