// ApiService.sendDC against the portal simulator on loopback, compared with
// its floor: the same HTTP requests (as the simulator recorded them) sent
// back-to-back by a bare QNetworkAccessManager with no logic. Prints the
// ratio of the medians; the target is at most 1.2.
#include "portal/receipt_service.h"
#include "portal_replay.h"
#include "portal_simulator.h"
#include "storage/memory_backend.h"
#include "storage/secure_store.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{
PortalSim::PortalSimulator* g_sim = nullptr;
QList<PortalSim::Request> g_recorded;

void runToEnd(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
}

QCoro::Task<> sendSale()
{
    const CartBucket cart = {{QStringLiteral("Caffè"), {1.2, 1.2}}, {QStringLiteral("Panino"), {4.5}}};
    const VatCodes codes
        = {{QStringLiteral("Caffè"), QStringLiteral("10%")}, {QStringLiteral("Panino"), QStringLiteral("22%")}};
    const OrderedJson answer = co_await ApiService::sendDC(cart, codes, QStringLiteral("PC"), QString());
    if (!answer.value("esito", false))
        throw std::runtime_error("sale not accepted");
}

// The floor: one client, the recorded requests replayed in order.
QCoro::Task<> replay()
{
    auto replaying = bench::replayRequests(g_sim, g_recorded, false);
    co_await std::move(replaying);
}

void BM_SendDC(benchmark::State& state)
{
    for (auto _ : state)
        runToEnd(sendSale());
}
BENCHMARK(BM_SendDC)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareClientFloor(benchmark::State& state)
{
    for (auto _ : state)
        runToEnd(replay());
}
BENCHMARK(BM_BareClientFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

double elapsedMs(QCoro::Task<> (*operation)())
{
    QElapsedTimer timer;
    timer.start();
    runToEnd(operation());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray dataRoot = QDir::tempPath().toUtf8() + "/lirenza-bench-portal";
    qputenv("LIRENZA_DATA_ROOT", dataRoot);
    PortalSim::PortalSimulator sim;
    g_sim = &sim;
    sim.setCredentials(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("12345678"), QStringLiteral("bench"));
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    qputenv("LIRENZA_PORTAL_HOST", sim.host().toUtf8());
    qputenv("LIRENZA_PORTAL_CA_FILE", sim.caFile().toUtf8());
    SecureStore::setBackend(std::make_unique<MemoryBackend>());
    auto store = []() -> QCoro::Task<> {
        co_await SecureStore::instance().write(QStringLiteral("codiceFiscale"), QStringLiteral("RSSMRA80A01H501U"));
        co_await SecureStore::instance().write(QStringLiteral("codicePin"), QStringLiteral("12345678"));
        co_await SecureStore::instance().write(QStringLiteral("password"), QStringLiteral("bench"));
        co_await SecureStore::instance().write(QStringLiteral("partitaIVA"), QStringLiteral("01234567897"));
    };
    runToEnd(store());

    // One sale records the requests the floor replays.
    runToEnd(sendSale());
    g_recorded = sim.requests();
    std::printf("requests per sale: %lld\n", static_cast<long long>(g_recorded.size()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Sale and floor alternate, so that load from elsewhere on the machine
    // hits both alike; the ratio of each pair gives the median ratio.
    std::vector<double> sales, floors, ratios;
    for (int i = 0; i < 41; ++i) {
        sales.push_back(elapsedMs(&sendSale));
        floors.push_back(elapsedMs(&replay));
        ratios.push_back(sales.back() / floors.back());
    }
    std::printf("median sendDC %.3f ms, median floor %.3f ms, ratio of medians %.3f, median of paired ratios %.3f "
                "(target <= 1.2)\n",
        bench::median(sales), bench::median(floors), bench::median(sales) / bench::median(floors),
        bench::median(ratios));
    return 0;
}
