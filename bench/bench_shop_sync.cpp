// The sync with the shop's server, against the test session's PostgreSQL
// cluster (run inside scripts/test-session.sh, or with the LIRENZA_PG_*
// variables of scripts/services/postgres.sh set):
//   BM_SendOutbox/<batch>  500 events of one till sent, events per second
//   BM_SyncLag             from an event in one till's outbox to its arrival
//                          in another till's inbox (woken by the server's
//                          notification), p50 and p99
#include "bench_main.h"
#include "support/shop_server.h"
#include "sync/outbox.h"
#include "sync/sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{
using namespace std::chrono_literals;

// Both benchmarks send this one payload, so each event costs the same to store and to send.
const QByteArray kSale = R"({"total":2.5,"stock":[{"item":"CAFFE","delta":-1}]})";

// A till's local outbox and its sync service open the same prefs.sqlite, so an event written
// through local is what sync finds to send.
struct BenchTill {
    BenchTill(const TestShopServer::Till& till, SyncTuning tuning)
        : name(till.config.till)
        , local(dir.filePath(QStringLiteral("prefs.sqlite")))
        , sync(till.config, till.password, dir.filePath(QStringLiteral("prefs.sqlite")), tuning)
    {
        sync.start();
    }
    // The table name is pasted into the statement because SQL can't bind an identifier; callers
    // pass fixed literals.
    qint64 count(const char* table)
    {
        QSqlQuery q(local.database());
        q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        q.next();
        return q.value(0).toLongLong();
    }

    QString name;
    // Declared before local and sync, which take their paths from it. Members are destroyed in
    // reverse order, so sync and local are gone before the folder is removed.
    QTemporaryDir dir;
    Outbox local;
    SyncService sync;
};

void BM_SendOutbox(benchmark::State& state)
{
    if (!TestShopServer::available()) {
        state.SkipWithError("no test PostgreSQL cluster");
        return;
    }
    constexpr int kEvents = 500;
    TestShopServer shop({QStringLiteral("uno")});
    // The third tuning value is the batch size: 500 events need at least 500 batches of 1, 10 of
    // 50 or 3 of 200.
    BenchTill uno(shop.till(QStringLiteral("uno")), {30s, 1h, int(state.range(0))});
    for (auto _ : state) {
        state.PauseTiming();
        QSqlDatabase& db = uno.local.database();
        // One transaction makes filling the outbox a single commit instead of 500, and the timer
        // is paused meanwhile.
        db.transaction();
        for (int i = 0; i < kEvents; ++i)
            Outbox::append(db, uno.name, QStringLiteral("sale"), kSale);
        db.commit();
        state.ResumeTiming();
        // Woken only after the commit, so that the events are there to be found.
        uno.sync.wake();
        if (!QTest::qWaitFor([&] { return uno.count("outbox") == 0; }, 120000)) {
            state.SkipWithError("the outbox did not drain");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_SendOutbox)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncLag(benchmark::State& state)
{
    if (!TestShopServer::available()) {
        state.SkipWithError("no test PostgreSQL cluster");
        return;
    }
    TestShopServer shop({QStringLiteral("uno"), QStringLiteral("due")});
    BenchTill uno(shop.till(QStringLiteral("uno")), {30s, 1h, 200});
    BenchTill due(shop.till(QStringLiteral("due")), {30s, 1h, 200});
    // Connecting is kept out of the samples by waiting for both tills before the first event.
    QTest::qWaitFor(
        [&] {
            return uno.sync.state() == SyncService::State::Connected
                && due.sync.state() == SyncService::State::Connected;
        },
        30000);
    std::vector<double> lags;
    qint64 arrived = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        uno.local.append(uno.name, QStringLiteral("sale"), kSale);
        uno.sync.wake();
        // The inbox count is compared with a running total, so rows from earlier rounds don't
        // count as the new arrival. One event is under way at a time.
        ++arrived;
        if (!QTest::qWaitFor([&] { return due.count("inbox") == arrived; }, 30000)) {
            state.SkipWithError("the event did not arrive");
            return;
        }
        lags.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(lags.begin(), lags.end());
    // With 200 sorted lags, 0.50 reads index 100 and 0.99 index 198; the cap keeps q = 1 on the
    // last element.
    auto at = [&lags](double q) { return lags[std::min(lags.size() - 1, size_t(q * double(lags.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
}
// The fixed count gives the percentiles 200 samples instead of a number chosen by the library.
BENCHMARK(BM_SyncLag)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

LIRENZA_BENCHMARK_MAIN()
