#pragma once

#include <QStringList>

// The VAT codes offered for an item, in the order the screens list them. A
// code is stored exactly as offered, description included.
inline const QStringList& offeredVatCodes()
{
    static const QStringList codes{
        QStringLiteral("10%"),
        QStringLiteral("22%"),
        QStringLiteral("4%"),
        QStringLiteral("5%"),
        QStringLiteral("N1 Escluse ex art. 15"),
        QStringLiteral("N2 Non soggette"),
        QStringLiteral("N3 Non imponibili"),
        QStringLiteral("N4 Esenti"),
        QStringLiteral("N5 Regime del margine"),
        QStringLiteral("N6 Altro non IVA"),
        QStringLiteral("2%"),
        QStringLiteral("6.4%"),
        QStringLiteral("7%"),
        QStringLiteral("7.3%"),
        QStringLiteral("7.5%"),
        QStringLiteral("7.65%"),
        QStringLiteral("7.95%"),
        QStringLiteral("8.3%"),
        QStringLiteral("8.5%"),
        QStringLiteral("8.8%"),
        QStringLiteral("9.5%"),
        QStringLiteral("12.3%"),
    };
    return codes;
}
