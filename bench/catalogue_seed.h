#pragma once

// A large stored catalogue for the benchmarks, written the way a long-used
// shop would have it, so that building it does not pay one save per item.
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_json.h"
#include "storage/preference_store.h"

#include <algorithm>
#include <optional>

namespace bench
{
// The barcode of item i is kFirstBarcode + i.
constexpr qint64 kFirstBarcode = 1000000;

// n items ("Prodotto 00000"…) in up to 50 categories, every one with a
// price, the 22% VAT code and its own barcode.
inline void seedCatalogue(PreferenceStore& store, int n)
{
    QStringList categories{Catalogue::kSearchCategory};
    OrderedMap<QStringList> items;
    OrderedMap<std::optional<double>> prices;
    OrderedMap<QString> vat;
    OrderedMap<qint64> barcodes;
    const int categoryCount = n == 0 ? 0 : std::min(50, n);
    for (int c = 0; c < categoryCount; ++c) {
        const QString category = QStringLiteral("Reparto %1").arg(c, 2, 10, QLatin1Char('0'));
        categories << category;
        items.insert(category, {});
    }
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("Prodotto %1").arg(i, 5, 10, QLatin1Char('0'));
        const QString category = categories.at(1 + i % categoryCount);
        items.find(category)->append(name);
        prices.insert(name, 1.0 + (i % 400) / 20.0);
        vat.insert(name, QStringLiteral("22%"));
        barcodes.insert(name, kFirstBarcode + i);
    }
    store.setString(QStringLiteral("categories"), CatalogueJson::writeStringList(categories));
    store.setString(QStringLiteral("categoryItems"), CatalogueJson::writeStringLists(items));
    store.setString(QStringLiteral("itemPrices"), CatalogueJson::writePrices(prices));
    store.setString(QStringLiteral("VATCodes"), CatalogueJson::writeStrings(vat));
    store.setString(QStringLiteral("barCodes"), CatalogueJson::writeIntegers(barcodes));
    store.setBool(QStringLiteral("firstRun"), false);
}
} // namespace bench
