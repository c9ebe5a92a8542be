/*
 * Maps an item's VAT code to a printer department through a fixed table, after reducing longer
 * nature codes to their "N" and digits.
 */
#include "rep_from_vat.h"

#include <QHash>
#include <QRegularExpression>

int repFromVat(const std::optional<QString>& vatCode)
{
    static const QHash<QString, int> departments = {
        {QStringLiteral("22%"), 1},
        {QStringLiteral("10%"), 2},
        {QStringLiteral("4%"), 3},
        {QStringLiteral("5%"), 4},
        {QStringLiteral("N1"), 5},
        {QStringLiteral("N2"), 6},
        {QStringLiteral("N3"), 7},
        {QStringLiteral("N4"), 8},
        {QStringLiteral("N5"), 9},
        {QStringLiteral("N6"), 10},
    };
    const QString code = vatCode.value_or(QStringLiteral("22%"));
    static const QRegularExpression nature(QStringLiteral("(N\\d+)"));
    const auto match = nature.match(code);
    // "N2.1" is looked up as "N2" and gives 6, while " 10% " is trimmed and gives 2.
    const QString key = match.hasMatch() ? match.captured(1) : code.trimmed();
    return departments.value(key, 1);
}
