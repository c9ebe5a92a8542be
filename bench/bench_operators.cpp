// Operators: what a PIN costs (hashing it when it is set, checking it at each
// login or titolare's permission, on the UI thread), what a row of the
// operations log costs (one durable commit), and the chain check at start on
// a long-used till. Run with
//   bench_operators --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the medians.
#include "bench_main.h"
#include "operators/operation_log.h"
#include "operators/operator_store.h"
#include "operators/pin_hash.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{
void BM_PinHash(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PinHash::hash(QStringLiteral("24681357")));
}
BENCHMARK(BM_PinHash)->Unit(benchmark::kMillisecond);

void BM_PinVerify(benchmark::State& state)
{
    const QString stored = PinHash::hash(QStringLiteral("24681357"));
    for (auto _ : state)
        benchmark::DoNotOptimize(PinHash::verify(stored, QStringLiteral("24681358")));
}
BENCHMARK(BM_PinVerify)->Unit(benchmark::kMillisecond);

void BM_LogAppend(benchmark::State& state)
{
    QTemporaryDir dir;
    OperatorStore store(dir.filePath(QStringLiteral("prefs.sqlite")));
    OperationLog log(store);
    for (auto _ : state)
        log.append(QDateTime::currentDateTimeUtc(), QStringLiteral("Luca"), QStringLiteral("Anna"),
            OperationLog::voidKey(), QStringLiteral("Scontrino DCW2027/5111-0001, € 2,50"));
}
BENCHMARK(BM_LogAppend)->Unit(benchmark::kMillisecond);

// A year of a busy till: some 200 rows a day.
void BM_LogCheck(benchmark::State& state)
{
    QTemporaryDir dir;
    OperatorStore store(dir.filePath(QStringLiteral("prefs.sqlite")));
    OperationLog log(store);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // Filled without waiting for the disk: only the check is measured.
    QSqlQuery(QSqlDatabase::database(store.connectionName())).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    for (int i = 0; i < state.range(0); ++i)
        log.append(start.addSecs(i), QStringLiteral("Luca"), {}, OperationLog::loginKey(), QStringLiteral("cassiere"));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.check());
}
BENCHMARK(BM_LogCheck)->Arg(73000)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

LIRENZA_BENCHMARK_MAIN()
