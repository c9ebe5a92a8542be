// Catalogue hot paths on a large shop: 20,000 items in 200 categories (and a
// 50,000-item search for the sale counter). Targets: load under 50 ms, one
// change including its save under 10 ms of the UI thread (the benchmark
// thread's CPU time), on disk within 100 ms. Run with
//   bench_catalogue --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the medians.
#include "bench_main.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_backup.h"
#include "catalogue/catalogue_json.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{
struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    QString path;

    explicit Shop(int items, int categories)
    {
        path = dir.path() + QStringLiteral("/prefs.sqlite");
        store = std::make_unique<PreferenceStore>(path);
        // The stored texts are written directly, as a long-used shop would
        // have them, so building the shop does not pay one save per item.
        QStringList names{Catalogue::kSearchCategory};
        OrderedMap<QStringList> lists;
        OrderedMap<CatalogueJson::Price> prices;
        OrderedMap<QString> vat;
        OrderedMap<qint64> barcodes, stock;
        for (int k = 0; k < categories; ++k) {
            names << QStringLiteral("Categoria %1").arg(k, 3, 10, QLatin1Char('0'));
            lists.insert(names.last(), {});
        }
        for (int i = 0; i < items; ++i) {
            const QString category = names.at(1 + i % categories);
            const QString name = QStringLiteral("Articolo %1 %2").arg(i).arg(category);
            lists.find(category)->append(name);
            prices.insert(name, 1.0 + (i % 500) / 100.0);
            vat.insert(name, QStringLiteral("22%"));
            barcodes.insert(name, 8000000000000LL + i);
            if (i % 3 == 0)
                stock.insert(name, i % 40);
        }
        for (auto& e : lists) {
            QStringList sorted = e.value();
            sorted.sort();
            lists.insert(e.key(), sorted);
        }
        store->setBool(QStringLiteral("firstRun"), false);
        store->setString(QStringLiteral("categories"), CatalogueJson::writeStringList(names));
        store->setString(QStringLiteral("categoryItems"), CatalogueJson::writeStringLists(lists));
        store->setString(QStringLiteral("itemPrices"), CatalogueJson::writePrices(prices));
        store->setString(QStringLiteral("VATCodes"), CatalogueJson::writeStrings(vat));
        store->setString(QStringLiteral("barCodes"), CatalogueJson::writeIntegers(barcodes));
        store->setString(QStringLiteral("stockList"), CatalogueJson::writeIntegers(stock));
    }
};

Shop& shop()
{
    static Shop s(20000, 200);
    return s;
}

void BM_LoadAtStart(benchmark::State& state)
{
    Shop& s = shop();
    for (auto _ : state) {
        Catalogue c(*s.store);
        c.initializeData();
        benchmark::DoNotOptimize(c.itemPrices().size());
    }
}
BENCHMARK(BM_LoadAtStart)->Unit(benchmark::kMillisecond);

// Opening the preference store file is part of a real start as well.
void BM_OpenStoreAndLoad(benchmark::State& state)
{
    Shop& s = shop();
    for (auto _ : state) {
        PreferenceStore store(s.path);
        Catalogue c(store);
        c.initializeData();
        benchmark::DoNotOptimize(c.itemPrices().size());
    }
}
BENCHMARK(BM_OpenStoreAndLoad)->Unit(benchmark::kMillisecond);

// Adds an item and takes it out again, timing the addition only; with
// untilOnDisk, until its commit is on disk too.
void addItems(benchmark::State& state, bool untilOnDisk)
{
    Shop& s = shop();
    Catalogue c(*s.store);
    c.initializeData();
    const QString category = c.categoryNames().at(7);
    int n = 0;
    for (auto _ : state) {
        c.addNewItem(category, QStringLiteral("Nuovo %1").arg(n), 2.5, QStringLiteral("10%"), 42 + n);
        if (untilOnDisk)
            s.store->settleLazyWrites();
        ++n;
        state.PauseTiming();
        c.removeItem(category, QStringLiteral("Nuovo %1").arg(n - 1));
        if (untilOnDisk)
            s.store->settleLazyWrites();
        state.ResumeTiming();
    }
}

void BM_AddNewItemWithSave(benchmark::State& state)
{
    addItems(state, false);
}
BENCHMARK(BM_AddNewItemWithSave)->Unit(benchmark::kMillisecond);

// The same change until its commit is on disk (the helper's work included):
// the time a crash could lose it in (target: under 100 ms).
void BM_AddNewItemUntilDurable(benchmark::State& state)
{
    addItems(state, true);
}
BENCHMARK(BM_AddNewItemUntilDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateStockWithSave(benchmark::State& state)
{
    Shop& s = shop();
    Catalogue c(*s.store);
    c.initializeData();
    const QString item = c.allItems().at(1234);
    for (auto _ : state)
        c.updateStock(item, 1);
}
BENCHMARK(BM_UpdateStockWithSave)->Unit(benchmark::kMillisecond);

void BM_BarcodeToItemBuild(benchmark::State& state)
{
    Shop& s = shop();
    Catalogue c(*s.store);
    c.initializeData();
    for (auto _ : state) {
        auto map = buildBarcodeMap(c.barCodes());
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_BarcodeToItemBuild)->Unit(benchmark::kMillisecond);

void BM_Search50k(benchmark::State& state)
{
    static Shop big(50000, 200);
    Catalogue c(*big.store);
    c.initializeData();
    c.searchItems(QString()); // index built once per change, as on the sale screen
    for (auto _ : state) {
        auto hits = c.searchItems(QStringLiteral("O 12"));
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_Search50k)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// Where a save's time goes: building the texts, and the store's commit.
void BM_WriteFourTexts(benchmark::State& state)
{
    Shop& s = shop();
    Catalogue c(*s.store);
    c.initializeData();
    for (auto _ : state) {
        auto a = CatalogueJson::writeStringLists(c.categoryItems());
        auto b = CatalogueJson::writePrices(c.itemPrices());
        auto d = CatalogueJson::writeStrings(c.vatCodes());
        auto e = CatalogueJson::writeIntegers(c.barCodes());
        benchmark::DoNotOptimize(a.size() + b.size() + d.size() + e.size());
    }
}
BENCHMARK(BM_WriteFourTexts)->Unit(benchmark::kMillisecond);

void BM_StoreCommitOfOneText(benchmark::State& state)
{
    Shop& s = shop();
    QString text = *s.store->getString(QStringLiteral("itemPrices"));
    int n = 0;
    for (auto _ : state) {
        text[1] = QChar(u'A' + (n++ % 20));
        s.store->setString(QStringLiteral("benchText"), text);
    }
}
BENCHMARK(BM_StoreCommitOfOneText)->Unit(benchmark::kMillisecond);
} // namespace

// Checking the largest backup the import accepts (as many items as it
// takes, each with a price and a VAT code): the time the screen would stand
// still if the import read on the UI thread.
void BM_CheckLargestBackup(benchmark::State& state)
{
    OrderedMap<QStringList> lists;
    OrderedMap<CatalogueJson::Price> prices;
    OrderedMap<QString> vat;
    QStringList names{QStringLiteral("Bar"), QStringLiteral("Forno")};
    lists.insert(names.at(0), {});
    lists.insert(names.at(1), {});
    for (qsizetype i = 0; i < CatalogueBackup::kMaxItems; ++i) {
        const QString name = QStringLiteral("Articolo %1 della categoria con un nome lungo").arg(i);
        lists.find(names.at(i % 2))->append(name);
        prices.insert(name, 1.0 + double(i % 500) / 100.0);
        vat.insert(name, QStringLiteral("22%"));
    }
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    file["categories"] = CatalogueJson::writeStringList(names).toStdString();
    file["categoryItems"] = CatalogueJson::writeStringLists(lists).toStdString();
    file["itemPrices"] = CatalogueJson::writePrices(prices).toStdString();
    file["VATCodes"] = CatalogueJson::writeStrings(vat).toStdString();
    const QByteArray bytes = QByteArray::fromStdString(file.dump());
    state.counters["file_MB"] = double(bytes.size()) / (1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(CatalogueBackup::check(bytes, std::nullopt).items);
}
BENCHMARK(BM_CheckLargestBackup)->Unit(benchmark::kMillisecond);

LIRENZA_BENCHMARK_MAIN()
