// A day of sales in one process: 2,000 cash sales rung up, certified by the
// portal simulator (a process of its own), printed on a loopback printer and
// recorded in the takings. Reports the growth of the resident memory after
// a warm-up (target: under 5 MB), the median and 99th percentile of the time
// from "Scontrino" to the receipt at the printer (target: the 99th at most
// twice the median) and the size the preference file reaches.
#include "bench_shop.h"
#include "sale_bench.h"
#include "sales/sale_context.h"
#include "sim_process.h"
#include "storage/preference_store.h"
#include "takings/takings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kSales = 2000;
constexpr int kWarmUp = 200;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::useFreshDataRoot(QStringLiteral("lirenza-bench-day"));
    auto shop = std::make_unique<bench::Shop>();
    QProcess simulator;
    if (!bench::startSimulatorProcess(simulator, shop->secure))
        return 1;

    bench::PrinterSink printer;
    auto& prefs = shop->prefs;
    printer.becomeThePrinter(prefs);

    // A bar's counter: forty items, half of them with stock kept.
    Catalogue& catalogue = shop->app.catalogue();
    catalogue.addNewCategory(QStringLiteral("Bar"));
    QStringList items;
    for (int i = 0; i < 40; ++i) {
        items << QStringLiteral("Articolo %1").arg(i);
        catalogue.addNewItem(QStringLiteral("Bar"), items.last(), 0.5 + 0.1 * i,
            i % 3 ? QStringLiteral("22%") : QStringLiteral("10%"), 8000000 + i);
        if (i % 2)
            catalogue.updateStock(items.last(), 100000);
    }
    bench::CashUi ui;
    SaleContext* sale = &shop->sale();
    sale->checkout().setUi(&ui);
    const auto checkout = [sale]() -> QCoro::Task<> {
        auto running = sale->checkout().checkout(false);
        co_await std::move(running);
    };

    std::vector<double> times;
    qint64 rssAfterWarmUp = -1;
    double rung = 0;
    for (int n = 0; n < kSales; ++n) {
        // One to four lines, one or two units each.
        for (int line = 0; line <= n % 4; ++line) {
            const QString& item = items.at((n * 7 + line * 13) % items.size());
            for (int unit = 0; unit <= (n + line) % 2; ++unit) {
                const double price = catalogue.priceOf(item).toDouble();
                sale->cart().addItem(item, price);
                rung += price;
            }
        }
        QCoreApplication::processEvents(); // the cart's own write, made while items are scanned
        const double ms = bench::timedUntilPrinted(printer, checkout);
        if (n >= kWarmUp)
            times.push_back(ms);
        if (n + 1 == kWarmUp)
            rssAfterWarmUp = bench::residentBytes();
    }
    QCoreApplication::processEvents();
    const qint64 rssAtEnd = bench::residentBytes();
    const double recorded = Takings(prefs).dailyTotal();
    const QString file = PreferenceStore::defaultPath();
    const qint64 fileBytes = QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();

    std::printf("sales: %d (warm-up %d), printed %d, errors shown %d, takings %.2f of %.2f rung up\n", kSales, kWarmUp,
        printer.jobs, ui.errors, recorded, rung);
    std::printf("checkout after warm-up: median %.3f ms, p99 %.3f ms, p99/median %.3f (target <= 2)\n",
        percentile(times, 0.5), percentile(times, 0.99), percentile(times, 0.99) / percentile(times, 0.5));
    std::printf("resident memory: %.2f MB after warm-up, %.2f MB after the day, growth %.3f MB (target < 5)\n",
        double(rssAfterWarmUp) / 1e6, double(rssAtEnd) / 1e6, double(rssAtEnd - rssAfterWarmUp) / 1e6);
    std::printf("preference file: %.1f KB (with its log)\n", double(fileBytes) / 1e3);
    std::fflush(stdout);
    shop.reset();
    simulator.kill();
    simulator.waitForFinished();
    return 0;
}
