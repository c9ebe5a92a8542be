// A cash sale from the moment the payment is chosen to the receipt bytes
// arriving at a network printer on loopback, against the portal simulator,
// compared with its floor: the same HTTP requests (as the simulator recorded
// them) replayed back-to-back by a bare QNetworkAccessManager, then the same
// print job written to the same printer. The ratio shows what the
// application's own work adds (target: at most 1.2). The clock starts at
// "Scontrino": the cart is filled (and its own save done) before.
#include "bench_shop.h"
#include "catalogue/catalogue.h"
#include "portal/receipt_service.h"
#include "portal_bench.h"
#include "portal_simulator.h"
#include "sale_bench.h"
#include "sales/checkout_ui.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace
{
PortalSim::PortalSimulator* g_sim = nullptr;
QList<PortalSim::Request> g_recorded;
QByteArray g_job;

bench::PrinterSink* g_printer = nullptr;

double timedUntilPrinted(QCoro::Task<> (*operation)())
{
    return bench::timedUntilPrinted(*g_printer, operation);
}

SaleContext* g_sale = nullptr;

void fillCart()
{
    g_sale->cart().addItem(QStringLiteral("Caffè"), 1.20);
    g_sale->cart().addItem(QStringLiteral("Caffè"), 1.20);
    g_sale->cart().addItem(QStringLiteral("Panino"), 4.50);
    QCoreApplication::processEvents(); // the cart's own write, made while items are scanned
}

QCoro::Task<> sale()
{
    auto checkout = g_sale->checkout().checkout(false);
    co_await std::move(checkout);
}

// The floor: the recorded requests in order, then the job. Every portal
// operation logs in on a session of its own and closes it (two per sale: the
// submission and the fetch), so the floor opens one client per operation too.
QCoro::Task<> bareFloor()
{
    auto replaying = bench::replayRequests(g_sim, g_recorded, true);
    co_await std::move(replaying);
    auto* socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, g_printer->port());
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket] {
        socket->write(g_job);
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

// Only the two portal operations of a sale, for the breakdown.
QCoro::Task<> portalOnly()
{
    const CartBucket cart = {{QStringLiteral("Caffè"), {1.2, 1.2}}, {QStringLiteral("Panino"), {4.5}}};
    const VatCodes codes
        = {{QStringLiteral("Caffè"), QStringLiteral("10%")}, {QStringLiteral("Panino"), QStringLiteral("22%")}};
    const QString code = QStringLiteral("PC");
    const QString lottery;
    auto sending = ApiService::sendDC(g_sale->portal(), cart, codes, code, lottery);
    const OrderedJson answer = co_await std::move(sending);
    const QString idtrx = QString::fromStdString(answer.value("idtrx", std::string()));
    auto fetching = ReceiptService::getScontrino(g_sale->portal(), idtrx);
    co_await std::move(fetching);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dataRoot = QDir::tempPath() + QStringLiteral("/lirenza-bench-checkout");
    QDir(dataRoot).removeRecursively();
    qputenv("LIRENZA_DATA_ROOT", dataRoot.toUtf8());
    PortalSim::PortalSimulator sim;
    g_sim = &sim;
    auto shop = std::make_unique<bench::Shop>();
    auto& prefs = shop->prefs;
    if (!bench::startPortal(sim, shop->secure))
        return 1;
    bench::PrinterSink printer;
    g_printer = &printer;
    printer.becomeThePrinter(prefs);

    Catalogue& catalogue = shop->app.catalogue();
    catalogue.addNewCategory(QStringLiteral("Bar"));
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.20, QStringLiteral("10%"), 0);
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), 4.50, QStringLiteral("22%"), 0);
    bench::CashUi ui;
    g_sale = &shop->sale();
    g_sale->checkout().setUi(&ui);

    // One sale records the requests and the job the floor repeats.
    sim.clearRequests();
    fillCart();
    timedUntilPrinted(&sale);
    g_recorded = sim.requests();
    g_job = printer.last;
    std::printf("requests per sale: %lld, receipt job: %lld bytes\n", static_cast<long long>(g_recorded.size()),
        static_cast<long long>(g_job.size()));

    // Sale and floor alternate, so that load from elsewhere on the machine
    // hits both alike; the ratio of each pair gives the median ratio.
    // What stays between "Scontrino" and the printout besides the portal:
    // durable commits of the journal's size, timed beside each pair.
    const QString journalSized(700, QLatin1Char('x'));
    std::vector<double> sales, floors, ratios, portal, commits;
    for (int i = 0; i < 31; ++i) {
        fillCart();
        sales.push_back(timedUntilPrinted(&sale));
        floors.push_back(timedUntilPrinted(&bareFloor));
        portal.push_back(bench::elapsedMs(&portalOnly));
        ratios.push_back(sales.back() / floors.back());
        QElapsedTimer commit;
        commit.start();
        prefs.setString(QStringLiteral("bench_commit"), journalSized + QString::number(i));
        commits.push_back(double(commit.nsecsElapsed()) / 1e6);
    }
    prefs.remove(QStringLiteral("bench_commit"));
    std::printf("median of the two portal operations alone %.3f ms\n", bench::median(portal));
    std::printf("median checkout %.3f ms, median floor %.3f ms, ratio of medians %.3f, median of paired ratios %.3f "
                "(target <= 1.2)\n",
        bench::median(sales), bench::median(floors), bench::median(sales) / bench::median(floors),
        bench::median(ratios));
    std::printf("on the path to the printout, besides the two portal operations: two durable commits (median "
                "%.3f ms each here)\n"
                "  1. the journal, before the post: a post whose answer is lost is looked for on the portal at the "
                "next start, never sent twice\n"
                "  2. the acceptance (journal stage, stock, queue entry and cart in one): a sale the portal holds is "
                "recorded at the next start without asking the portal again\n"
                "  after the printout: the ledger write (takings), with the journal cleared in the same commit\n",
        bench::median(commits));
    std::fflush(stdout);
    g_sale = nullptr;
    shop.reset(); // before Qt's SQL driver goes
    return 0;
}
