// An RT sale through the checkout, from the moment the payment is chosen to
// the ledger holding it, against the RT printer simulator ("epson": the line
// protocol, then the status question) on loopback, beside the bare line
// protocol of the same sale (RtLineWriter alone). The difference is what the
// checkout adds around the printer: journal, stock, ledger and cart commits.
#include "bench_shop.h"
#include "catalogue/catalogue.h"
#include "portal_bench.h"
#include "rt/rt_line_writer.h"
#include "rt_printer_simulator.h"
#include "sale_bench.h"
#include "sales/checkout_ui.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

namespace
{
// The timed functions are passed as plain function pointers and take no arguments, so they reach
// the sale and the simulator's port through these globals, which main must set before the first
// round.
SaleContext* g_sale = nullptr;
quint16 g_rtPort = 0;

// Answers the payment question at once, so the timed sale holds no wait for a person.
class RtCardUi : public bench::CashUi
{
public:
    QCoro::Task<std::optional<QString>> chooseRtPayment(QString, double) override { co_return QStringLiteral("3T"); }
};

// Two coffees and a panino, 1.20 + 1.20 + 4.50 = 6.90. Events are processed here, before the clock
// starts, so that work the cart has queued is not counted in the sale.
void fillCart()
{
    g_sale->cart().addItem(QStringLiteral("Caffè"), 1.20);
    g_sale->cart().addItem(QStringLiteral("Caffè"), 1.20);
    g_sale->cart().addItem(QStringLiteral("Panino"), 4.50);
    QCoreApplication::processEvents();
}

QCoro::Task<> sale()
{
    auto checkout = g_sale->checkout().checkout(false);
    co_await std::move(checkout);
}

// Cart and VAT codes repeat by hand what fillCart() and the catalogue in main hold. Change them
// together, or the ratio compares two different sales.
QCoro::Task<> bareLines()
{
    const Bucket cart{{QStringLiteral("Caffè"), {1.20, 1.20}}, {QStringLiteral("Panino"), {4.50}}};
    const QHash<QString, QString> vat{
        {QStringLiteral("Caffè"), QStringLiteral("10%")}, {QStringLiteral("Panino"), QStringLiteral("22%")}};
    auto writing = RtLineWriter::writeSale(
        RtPrinterKind::Epson, QStringLiteral("127.0.0.1"), g_rtPort, cart, vat, RtPayment::Card);
    co_await std::move(writing);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dataRoot = QDir::tempPath() + QStringLiteral("/lirenza-bench-checkout-rt");
    // A data folder left by an earlier run would bring its catalogue and journal into this one.
    QDir(dataRoot).removeRecursively();
    qputenv("LIRENZA_DATA_ROOT", dataRoot.toUtf8());
    RtPrinterSimulator rt;
    g_rtPort = rt.port();
    // The port is known only once the simulator exists, and it is set before the shop is built.
    qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(rt.port()));
    auto shop = std::make_unique<bench::Shop>();
    auto& prefs = shop->prefs;
    prefs.setBool(QStringLiteral("usaRT"), true);
    prefs.setString(QStringLiteral("selected_rt_printer"), QStringLiteral("epson"));
    prefs.setString(QStringLiteral("rtIpAddress"), QStringLiteral("127.0.0.1"));

    Catalogue& catalogue = shop->app.catalogue();
    catalogue.addNewCategory(QStringLiteral("Bar"));
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.20, QStringLiteral("10%"), 0);
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), 4.50, QStringLiteral("22%"), 0);
    RtCardUi ui;
    g_sale = &shop->sale();
    g_sale->checkout().setUi(&ui);

    std::vector<double> sales, floors, ratios;
    for (int i = 0; i < 31; ++i) {
        fillCart();
        // Counted afresh in each round because the simulator's list keeps growing; exactly one
        // more entry shows that this checkout reached the printer.
        const qsizetype before = rt.sales().size();
        sales.push_back(bench::elapsedMs(&sale));
        if (rt.sales().size() != before + 1 || ui.errors) {
            std::fprintf(stderr, "the RT sale did not reach the printer\n");
            return 1;
        }
        floors.push_back(bench::elapsedMs(&bareLines));
        // Each sale is divided by the floor timed right after it, so a slow spell on the machine
        // weighs on both: 30 ms over 20 ms gives 1.5.
        ratios.push_back(sales.back() / floors.back());
    }
    std::printf("median RT checkout %.3f ms, median bare line protocol %.3f ms, median of paired ratios %.3f\n",
        bench::median(sales), bench::median(floors), bench::median(ratios));
    std::fflush(stdout);
    // The pointer refers into the shop, so it is cleared first. The shop then goes while the ui,
    // the simulator and the application it uses still exist.
    g_sale = nullptr;
    shop.reset();
    return 0;
}
