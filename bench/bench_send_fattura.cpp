// The invoice send (login, fiscal data, number list, PUT, both conversion
// calls, the record written) from the "Fattura" checkout against the portal
// simulator on loopback, compared with its floor: the same HTTP requests (as
// the simulator recorded them) replayed back-to-back by a bare
// QNetworkAccessManager. The dialogs answer at once and the browser opener
// does nothing, so only the application's own work and the HTTP remain.
// Prints the medians, their ratio (target: at most 1.2) and, per request,
// the median time from the previous request's arrival, for both, to show
// where any extra time goes. The optional argument is the number of paired
// runs (21). The data lives under QDir::tempPath(): TMPDIR=/dev/shm takes the
// disk's sync time out, to see the application's work alone.
#include "bench_shop.h"
#include "catalogue/catalogue.h"
#include "invoices/fattura.h"
#include "invoices/invoice_service.h"
#include "portal_bench.h"
#include "portal_simulator.h"
#include "sales/checkout_ui.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
PortalSim::PortalSimulator* g_sim = nullptr;
SaleContext* g_sale = nullptr;
QList<PortalSim::Request> g_recorded;

// Picks the one client, confirms, and closes "Fattura inviata!" at once; an
// error is printed, since it would make the figures meaningless.
class InstantUi : public CheckoutUi, public InvoiceUi
{
public:
    int sent = 0;
    int failures = 0;

    QCoro::Task<std::optional<QString>> choosePayment() override { co_return QStringLiteral("PC"); }
    QCoro::Task<std::optional<QString>> chooseRtPayment(QString, double) override { co_return std::nullopt; }
    void showMessage(const QString& text, bool error) override { showInvoiceMessage(text, error); }
    void focusBarcode() override { }

    QCoro::Task<std::optional<Client>> selectClient(ClientOffer offer) override
    {
        if (offer.clients.isEmpty())
            co_return std::nullopt;
        co_return offer.clients.first();
    }
    QCoro::Task<bool> confirmClient(Client) override { co_return true; }
    QCoro::Task<bool> confirmDespiteUnverified(QString, QString) override { co_return false; }
    QCoro::Task<> showInvoiceSent() override
    {
        ++sent;
        co_return;
    }
    void showInvoiceMessage(const QString& text, bool error) override
    {
        if (error) {
            ++failures;
            std::fprintf(stderr, "invoice: %s\n", qPrintable(text));
        }
    }
};
InstantUi* g_ui = nullptr;

Client benchClient()
{
    Client c;
    c.name = QStringLiteral("Bar Centrale");
    c.email = QStringLiteral("info@bar.it");
    c.phone = QStringLiteral("011 555");
    c.codiceDestinatario = QStringLiteral("M5UXCR1");
    c.datiAnagrafici = DatiAnagrafici{IdFiscaleIVA{QStringLiteral("IT"), QStringLiteral("01234567890")},
        QStringLiteral("RSSMRA80A01L219X"), Anagrafica{QStringLiteral("Caffè Srl")}};
    c.sede = Sede{QStringLiteral("Via Roma 1"), QStringLiteral("10121"), QStringLiteral("Torino"), QStringLiteral("TO"),
        QStringLiteral("IT")};
    c.partitaIva = QStringLiteral("01234567890");
    return c;
}

// The send empties the cart of what it invoiced, so each run fills it again,
// before the clock starts: ringing items up is no part of the send.
void fillCart()
{
    g_sale->cart().addItem(QStringLiteral("Panino"), 6.10);
    g_sale->cart().addItem(QStringLiteral("Caffè"), 1.10);
    g_sale->cart().addItem(QStringLiteral("Panino"), 6.10);
    // The cart is written on the next turn of the event loop.
    QCoreApplication::processEvents();
}

// One invoice from the filled cart.
QCoro::Task<> invoice()
{
    const int before = g_ui->sent;
    auto checkout = g_sale->checkout().checkout(true);
    co_await std::move(checkout);
    if (g_ui->sent != before + 1)
        throw std::runtime_error("invoice not sent");
}

// The floor: the recorded requests in order on one fresh client.
QCoro::Task<> replay()
{
    auto replaying = bench::replayRequests(g_sim, g_recorded, true);
    co_await std::move(replaying);
}

// When each request reached the simulator during one run, from its start.
struct Arrivals {
    QElapsedTimer clock;
    std::vector<double> at;
};
Arrivals* g_arrivals = nullptr;

double timedRun(QCoro::Task<> (*operation)(), std::vector<double>* arrivals)
{
    Arrivals a;
    a.clock.start();
    g_arrivals = &a;
    bench::runToEnd(operation());
    const double total = double(a.clock.nsecsElapsed()) / 1e6;
    g_arrivals = nullptr;
    *arrivals = a.at;
    arrivals->push_back(total);
    return total;
}

QString stepName(int i)
{
    if (i >= g_recorded.size())
        return QStringLiteral("(end of run)");
    const auto& r = g_recorded.at(i);
    return QString::fromLatin1(r.method + ' ' + r.path);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dataRoot = QDir::tempPath() + QStringLiteral("/lirenza-bench-send-fattura");
    QDir(dataRoot).removeRecursively();
    qputenv("LIRENZA_DATA_ROOT", dataRoot.toUtf8());
    PortalSim::PortalSimulator sim;
    g_sim = &sim;
    auto shop = std::make_unique<bench::Shop>();
    if (!bench::startPortal(sim, shop->secure))
        return 1;
    bench::runToEnd([](SecureStore& secure) -> QCoro::Task<> {
        co_await secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport"));
    }(shop->secure));
    QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, [](const QByteArray&, const QByteArray&) {
        if (g_arrivals)
            g_arrivals->at.push_back(double(g_arrivals->clock.nsecsElapsed()) / 1e6);
    });

    auto& prefs = shop->prefs;
    Catalogue& catalogue = shop->app.catalogue();
    catalogue.addNewCategory(QStringLiteral("Bar"));
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.10, QStringLiteral("10%"), 0);
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), 6.10, QStringLiteral("22%"), 0);
    InstantUi ui;
    g_ui = &ui;
    g_sale = &shop->sale();
    g_sale->checkout().setUi(&ui);
    auto& invoices = g_sale->invoices();
    invoices.setUi(&ui);
    invoices.setClientSource([] { return QList<Client>{benchClient()}; });
    invoices.setUrlOpener([](const QUrl&) { return true; });

    // One invoice records the requests the floor replays.
    sim.clearRequests();
    fillCart();
    bench::runToEnd(invoice());
    g_recorded = sim.requests();
    std::printf("requests per invoice: %lld\n", static_cast<long long>(g_recorded.size()));
    if (ui.failures > 0 || loadFattureTrasmesse(prefs).size() != 1) {
        std::fprintf(stderr, "the first invoice was not sent and recorded\n");
        return 1;
    }

    int runs = 21;
    if (argc > 1)
        runs = std::max(1, QByteArray(argv[1]).toInt());
    // Invoice and floor alternate, so that load from elsewhere on the machine
    // hits both alike; the ratio of each pair gives the median ratio.
    std::vector<double> sends, floors, ratios;
    std::vector<std::vector<double>> sendGaps(g_recorded.size() + 1), floorGaps(g_recorded.size() + 1);
    auto addGaps = [](const std::vector<double>& arrivals, std::vector<std::vector<double>>& gaps) {
        if (arrivals.size() != gaps.size())
            return; // a run with other requests than the recorded ones is left out of the breakdown
        for (size_t i = 0; i < arrivals.size(); ++i)
            gaps[i].push_back(arrivals[i] - (i == 0 ? 0.0 : arrivals[i - 1]));
    };
    for (int i = 0; i < runs; ++i) {
        std::vector<double> arrivals;
        fillCart();
        sends.push_back(timedRun(&invoice, &arrivals));
        addGaps(arrivals, sendGaps);
        floors.push_back(timedRun(&replay, &arrivals));
        addGaps(arrivals, floorGaps);
        ratios.push_back(sends.back() / floors.back());
    }
    const qsizetype recorded = loadFattureTrasmesse(prefs).size();
    if (ui.failures > 0 || recorded != runs + 1) {
        std::fprintf(stderr, "%d failed sends, %lld records for %d invoices\n", ui.failures,
            static_cast<long long>(recorded), runs + 1);
        return 1;
    }

    std::printf("median time since the previous request (ms), invoice vs floor:\n");
    for (size_t i = 0; i < sendGaps.size(); ++i) {
        if (sendGaps[i].empty() || floorGaps[i].empty())
            continue;
        std::printf("  %8.3f %8.3f  %s\n", bench::median(sendGaps[i]), bench::median(floorGaps[i]),
            qPrintable(stepName(int(i))));
    }
    std::printf("median sendFattura %.3f ms, median floor %.3f ms, ratio of medians %.3f, median of paired ratios "
                "%.3f (target <= 1.2, %d runs)\n",
        bench::median(sends), bench::median(floors), bench::median(sends) / bench::median(floors),
        bench::median(ratios), runs);
    std::fflush(stdout);
    g_sale = nullptr;
    shop.reset(); // before Qt's SQL driver goes
    return 0;
}
