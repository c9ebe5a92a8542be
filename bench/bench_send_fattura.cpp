// The invoice send (login, fiscal data, number list, PUT, both conversion
// calls, the record written) from the "Fattura" checkout against the portal
// simulator on loopback, compared with its floor: the same HTTP requests (as
// the simulator recorded them) replayed back-to-back by a bare
// QNetworkAccessManager. The dialogs answer at once and the browser opener
// does nothing, so only the application's own work and the HTTP remain.
// Prints the medians, their ratio (for reference) and, per request, the
// median time from the previous request's arrival, for both, to show where
// any extra time goes.
//
// Sending an invoice exactly once needs two durable commits that the bare
// client does not make: the invoice in flight before the PUT, and its record
// after the answer. The second floor is the bare client plus two SQLite
// commits of the same sizes (WAL, synchronous=FULL, a file beside the
// application's store), the first just before the PUT is sent and the second
// just after its answer is read; the target is at most 1.1 times that floor.
// The commits the application makes on its store during a send are counted
// and printed beside it.
//
// The optional argument is the number of paired runs (21). The data lives
// under QDir::tempPath(): TMPDIR=/dev/shm takes the disk's sync time out, to
// see the application's work alone.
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
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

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
// Set while the application sends (not while a floor replays).
bool g_sending = false;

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
    g_sending = true;
    auto checkout = g_sale->checkout().checkout(true);
    co_await std::move(checkout);
    g_sending = false;
    if (g_ui->sent != before + 1)
        throw std::runtime_error("invoice not sent");
}

// The floor: the recorded requests in order on one fresh client.
QCoro::Task<> replay()
{
    auto replaying = bench::replayRequests(g_sim, g_recorded, true);
    co_await std::move(replaying);
}

// The two commits of the second floor, on an SQLite file of their own set up
// as the application's store is: one key/value table, WAL, synchronous=FULL.
class DurableCommits
{
public:
    explicit DurableCommits(const QString& path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("floor store: cannot open");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    }
    ~DurableCommits() { sqlite3_close(m_db); }
    DurableCommits(const DurableCommits&) = delete;
    DurableCommits& operator=(const DurableCommits&) = delete;

    // One transaction: key set to `bytes` bytes of text; `drop`, when not
    // empty, removed in the same commit.
    void commit(const char* key, qsizetype bytes, const char* drop = nullptr)
    {
        // Each commit writes a text of its own, as each send does.
        const std::string value(size_t(bytes), char('a' + (m_serial++ % 26)));
        exec("BEGIN");
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(m_db,
            "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
            "excluded.value",
            -1, &put, nullptr);
        sqlite3_bind_text(put, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(put, 2, value.data(), int(value.size()), SQLITE_STATIC);
        const int stepped = sqlite3_step(put);
        sqlite3_finalize(put);
        if (stepped != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        if (drop) {
            sqlite3_stmt* del = nullptr;
            sqlite3_prepare_v2(m_db, "DELETE FROM kv WHERE key = ?1", -1, &del, nullptr);
            sqlite3_bind_text(del, 1, drop, -1, SQLITE_STATIC);
            const int deleted = sqlite3_step(del);
            sqlite3_finalize(del);
            if (deleted != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        exec("COMMIT");
    }

private:
    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("floor store: " + text);
        }
    }

    sqlite3* m_db = nullptr;
    int m_serial = 0;
};
DurableCommits* g_commits = nullptr;

// The sizes of the two commits of the last send: the invoice in flight as it
// stood when the PUT reached the portal, and the record commit's keys.
qsizetype g_inFlightBytes = 0;
qsizetype g_recordBytes = 0;
qsizetype g_putIndex = -1;

// The floor plus the two commits around the PUT.
QCoro::Task<> replayWithCommits()
{
    auto replaying = bench::replayRequests(g_sim, g_recorded, true, [](qsizetype i, bool answered) {
        if (i != g_putIndex)
            return;
        if (!answered)
            g_commits->commit("fattura_in_flight", g_inFlightBytes);
        else
            g_commits->commit("fatture_trasmesse", g_recordBytes, "fattura_in_flight");
    });
    co_await std::move(replaying);
}

// Commits made on the application's store connection (the one the UI thread
// writes through), counted by SQLite itself.
int g_storeCommits = 0;
void countStoreCommits()
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(QLatin1String("prefs-")))
            continue;
        const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
        if (auto* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                ? *static_cast<sqlite3* const*>(handle.data())
                : nullptr)
            sqlite3_commit_hook(
                db,
                [](void*) {
                    ++g_storeCommits;
                    return 0;
                },
                nullptr);
    }
}

qsizetype utf8Bytes(const PreferenceStore& prefs, const QString& key)
{
    return prefs.getString(key).value_or(QString()).toUtf8().size();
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
    auto& prefs = shop->prefs;
    QObject::connect(
        &sim, &PortalSim::PortalSimulator::requestReceived, [&prefs](const QByteArray& method, const QByteArray&) {
            if (g_arrivals)
                g_arrivals->at.push_back(double(g_arrivals->clock.nsecsElapsed()) / 1e6);
            if (method == "PUT" && g_sending)
                g_inFlightBytes = utf8Bytes(prefs, QStringLiteral("fattura_in_flight"));
        });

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
    for (qsizetype i = 0; i < g_recorded.size(); ++i)
        if (g_recorded.at(i).method == "PUT")
            g_putIndex = i;
    if (g_putIndex < 0 || g_inFlightBytes == 0) {
        std::fprintf(stderr, "no PUT, or no invoice in flight when it arrived\n");
        return 1;
    }
    DurableCommits commits(QDir(dataRoot).filePath(QStringLiteral("floor-commits.sqlite")));
    g_commits = &commits;
    countStoreCommits();
    if (ui.failures > 0 || loadFattureTrasmesse(prefs).size() != 1) {
        std::fprintf(stderr, "the first invoice was not sent and recorded\n");
        return 1;
    }

    int runs = 21;
    if (argc > 1)
        runs = std::max(1, QByteArray(argv[1]).toInt());
    // Invoice and floor alternate, so that load from elsewhere on the machine
    // hits both alike; the ratio of each pair gives the median ratio.
    std::vector<double> sends, floors, ratios, durableFloors, durableRatios, commitCounts;
    std::vector<std::vector<double>> sendGaps(g_recorded.size() + 1), floorGaps(g_recorded.size() + 1),
        durableGaps(g_recorded.size() + 1);
    auto addGaps = [](const std::vector<double>& arrivals, std::vector<std::vector<double>>& gaps) {
        if (arrivals.size() != gaps.size())
            return; // a run with other requests than the recorded ones is left out of the breakdown
        for (size_t i = 0; i < arrivals.size(); ++i)
            gaps[i].push_back(arrivals[i] - (i == 0 ? 0.0 : arrivals[i - 1]));
    };
    for (int i = 0; i < runs; ++i) {
        std::vector<double> arrivals;
        fillCart();
        g_storeCommits = 0;
        sends.push_back(timedRun(&invoice, &arrivals));
        commitCounts.push_back(g_storeCommits);
        g_recordBytes
            = utf8Bytes(prefs, QStringLiteral("fatture_trasmesse")) + utf8Bytes(prefs, QStringLiteral("cart_bucket"));
        addGaps(arrivals, sendGaps);
        floors.push_back(timedRun(&replay, &arrivals));
        addGaps(arrivals, floorGaps);
        ratios.push_back(sends.back() / floors.back());
        durableFloors.push_back(timedRun(&replayWithCommits, &arrivals));
        addGaps(arrivals, durableGaps);
        durableRatios.push_back(sends.back() / durableFloors.back());
    }
    const qsizetype recorded = loadFattureTrasmesse(prefs).size();
    if (ui.failures > 0 || recorded != runs + 1) {
        std::fprintf(stderr, "%d failed sends, %lld records for %d invoices\n", ui.failures,
            static_cast<long long>(recorded), runs + 1);
        return 1;
    }

    std::printf("median time since the previous request (ms), invoice vs bare client vs durable floor:\n");
    for (size_t i = 0; i < sendGaps.size(); ++i) {
        if (sendGaps[i].empty() || floorGaps[i].empty() || durableGaps[i].empty())
            continue;
        std::printf("  %8.3f %8.3f %8.3f  %s\n", bench::median(sendGaps[i]), bench::median(floorGaps[i]),
            bench::median(durableGaps[i]), qPrintable(stepName(int(i))));
    }
    std::printf("median sendFattura %.3f ms, median floor %.3f ms, ratio of medians %.3f, median of paired ratios "
                "%.3f (bare client, for reference, %d runs)\n",
        bench::median(sends), bench::median(floors), bench::median(sends) / bench::median(floors),
        bench::median(ratios), runs);
    std::printf("commits on the store per send: median %.0f; the durable floor's: 2 (%lld and %lld bytes)\n",
        bench::median(commitCounts), static_cast<long long>(g_inFlightBytes), static_cast<long long>(g_recordBytes));
    std::printf("median sendFattura %.3f ms, median durable floor %.3f ms, ratio of medians %.3f, median of paired "
                "ratios to the durable floor %.3f (target <= 1.1, %d runs)\n",
        bench::median(sends), bench::median(durableFloors), bench::median(sends) / bench::median(durableFloors),
        bench::median(durableRatios), runs);
    std::fflush(stdout);
    g_sale = nullptr;
    g_commits = nullptr;
    shop.reset(); // before Qt's SQL driver goes
    return 0;
}
