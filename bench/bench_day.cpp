// A day of sales in one process: 2,000 cash sales rung up, certified by the
// portal simulator (a process of its own), printed on a loopback printer and
// recorded in the takings. Reports the growth of the resident memory after
// a warm-up (target: under 5 MB), the median and 99th percentile of the time
// from "Scontrino" to the receipt at the printer (target: the 99th at most
// twice the median) and the size the preference file reaches.
#include "portal_bench.h"
#include "resident_memory.h"
#include "sale_bench.h"
#include "sales/sale_context.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "takings/takings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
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

// Starts the simulator program and points the portal settings at it.
bool startSimulator(QProcess& sim)
{
    sim.start(QStringLiteral(LIRENZA_PORTAL_SIM_EXE),
        {QStringLiteral("--fiscal-code"), QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("--pin"),
            QStringLiteral("12345678"), QStringLiteral("--password"), QStringLiteral("bench")});
    QByteArray out;
    while (!out.contains("PORTAL_SIM_ADMIN=") && sim.waitForReadyRead(30000))
        out += sim.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        const int eq = line.indexOf('=');
        if (line.startsWith("LIRENZA_PORTAL_"))
            qputenv(line.left(eq).constData(), line.mid(eq + 1).trimmed());
    }
    if (qgetenv("LIRENZA_PORTAL_HOST").isEmpty()) {
        std::fprintf(stderr, "simulator did not start: %s\n", sim.readAllStandardError().constData());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dataRoot = QDir::tempPath() + QStringLiteral("/lirenza-bench-day");
    QDir(dataRoot).removeRecursively();
    qputenv("LIRENZA_DATA_ROOT", dataRoot.toUtf8());
    QProcess simulator;
    if (!startSimulator(simulator))
        return 1;
    SecureStore::setBackend(std::make_unique<MemoryBackend>());
    bench::runToEnd([]() -> QCoro::Task<> {
        auto& secure = SecureStore::instance();
        co_await secure.write(QStringLiteral("codiceFiscale"), QStringLiteral("RSSMRA80A01H501U"));
        co_await secure.write(QStringLiteral("codicePin"), QStringLiteral("12345678"));
        co_await secure.write(QStringLiteral("password"), QStringLiteral("bench"));
        co_await secure.write(QStringLiteral("partitaIVA"), QStringLiteral("01234567897"));
    }());

    bench::PrinterSink printer;
    auto& prefs = PreferenceStore::instance();
    printer.becomeThePrinter(prefs);

    // A bar's counter: forty items, half of them with stock kept.
    Catalogue catalogue;
    catalogue.initializeData();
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
    ui.shop = &catalogue;
    auto context = std::make_unique<SaleContext>(prefs);
    context->checkout().setUi(&ui);
    SaleContext* sale = context.get();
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
            rssAfterWarmUp = residentBytes();
    }
    QCoreApplication::processEvents();
    const qint64 rssAtEnd = residentBytes();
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
    context.reset();
    PreferenceStore::resetInstance();
    simulator.kill();
    simulator.waitForFinished();
    return 0;
}
