#pragma once

#include "catalogue/ordered_map.h"

#include <QString>
#include <QStringList>
#include <optional>

// The JSON texts under which the catalogue maps are stored. Writing keeps the
// maps' order, writes prices in their shortest round-trip form with a decimal
// point (1.0, 2.5), a missing price as the string "null", and barcodes and
// stock as integers. Reading accepts exactly those shapes (a price may be any
// JSON number) and throws AppError naming the key on anything else.
namespace CatalogueJson
{
using Price = std::optional<double>;

QString writeStringList(const QStringList& list);
QString writeStringLists(const OrderedMap<QStringList>& map);
QString writePrices(const OrderedMap<Price>& map);
QString writeStrings(const OrderedMap<QString>& map);
QString writeIntegers(const OrderedMap<qint64>& map);

QStringList readStringList(const QString& key, const QString& text);
OrderedMap<QStringList> readStringLists(const QString& key, const QString& text);
OrderedMap<Price> readPrices(const QString& key, const QString& text);
OrderedMap<QString> readStrings(const QString& key, const QString& text);
OrderedMap<qint64> readIntegers(const QString& key, const QString& text);

// One string as JSON text, quoted and escaped as the writers above do.
QString writeString(const QString& text);
// A price as the price map writes it ("null" in quotes for none).
QString writePrice(Price price);

// A price as JSON number text: shortest form that reads back to the same
// double, always with a decimal point or exponent ("1.0", "2.5", "1e+21").
QString priceText(double price);
} // namespace CatalogueJson
