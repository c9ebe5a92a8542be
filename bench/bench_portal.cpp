// ApiService.sendDC against the portal simulator on loopback, compared with
// its floor: the same HTTP requests (as the simulator recorded them) sent
// back-to-back by a bare QNetworkAccessManager with no logic. Prints the
// ratio of the medians; the target is at most 1.2.
#include "portal/portal_client.h"
#include "portal/receipt_service.h"
#include "portal_bench.h"
#include "portal_simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{
PortalSim::PortalSimulator* g_sim = nullptr;
PortalClient* g_portal = nullptr;
QList<PortalSim::Request> g_recorded;

QCoro::Task<> sendSale()
{
    const CartBucket cart = {{QStringLiteral("Caffè"), {1.2, 1.2}}, {QStringLiteral("Panino"), {4.5}}};
    const VatCodes codes
        = {{QStringLiteral("Caffè"), QStringLiteral("10%")}, {QStringLiteral("Panino"), QStringLiteral("22%")}};
    const OrderedJson answer = co_await ApiService::sendDC(*g_portal, cart, codes, QStringLiteral("PC"), QString());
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
        bench::runToEnd(sendSale());
}
BENCHMARK(BM_SendDC)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareClientFloor(benchmark::State& state)
{
    for (auto _ : state)
        bench::runToEnd(replay());
}
BENCHMARK(BM_BareClientFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray dataRoot = QDir::tempPath().toUtf8() + "/lirenza-bench-portal";
    qputenv("LIRENZA_DATA_ROOT", dataRoot);
    PortalSim::PortalSimulator sim;
    g_sim = &sim;
    SecureStore secure(std::make_unique<MemoryBackend>());
    PortalClient portal(secure);
    g_portal = &portal;
    if (!bench::startPortal(sim, secure))
        return 1;

    // One sale records the requests the floor replays.
    bench::runToEnd(sendSale());
    g_recorded = sim.requests();
    std::printf("requests per sale: %lld\n", static_cast<long long>(g_recorded.size()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Sale and floor alternate, so that load from elsewhere on the machine
    // hits both alike; the ratio of each pair gives the median ratio.
    std::vector<double> sales, floors, ratios;
    for (int i = 0; i < 41; ++i) {
        sales.push_back(bench::elapsedMs(&sendSale));
        floors.push_back(bench::elapsedMs(&replay));
        ratios.push_back(sales.back() / floors.back());
    }
    std::printf("median sendDC %.3f ms, median floor %.3f ms, ratio of medians %.3f, median of paired ratios %.3f "
                "(target <= 1.2)\n",
        bench::median(sales), bench::median(floors), bench::median(sales) / bench::median(floors),
        bench::median(ratios));
    return 0;
}
