// What the status question after the payment line adds to a healthy "epson"
// RT sale, against the RT printer simulator on loopback:
//   BM_EpsonSaleLines      the sale's line-protocol connection alone (one item)
//   BM_EpsonStatusQuestion the "1074" asked and its answer frame checked
// The second is the whole slowdown of a sale. Target: at most 50 ms.
#include "bench_main.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rt_line_writer.h"
#include "rt_printer_simulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
template <typename T> QCoro::Task<> finish(QCoro::Task<T> task, bool* failed, QEventLoop* loop)
{
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
        *failed = true;
    }
    loop->quit();
}

// The task on an event loop of its own, which wakes the moment the task ends
// (QTest::qWaitFor would add its own 10 ms naps to every step).
template <typename T> void runOnLoop(QCoro::Task<T> task, benchmark::State& state)
{
    QEventLoop loop;
    bool failed = false;
    QTimer::singleShot(30000, &loop, [&] {
        failed = true;
        loop.quit();
    });
    auto running = finish(std::move(task), &failed, &loop);
    if (!running.isReady())
        loop.exec();
    if (failed)
        state.SkipWithError("the RT printer did not answer as a healthy one does");
}

void BM_EpsonSaleLines(benchmark::State& state)
{
    RtPrinterSimulator printer;
    const Bucket cart{{QStringLiteral("Caffè"), {1.20}}};
    const QHash<QString, QString> vat{{QStringLiteral("Caffè"), QStringLiteral("10%")}};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runOnLoop(RtLineWriter::writeSale(
                      RtPrinterKind::Epson, QStringLiteral("127.0.0.1"), printer.port(), cart, vat, RtPayment::Card),
            state);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_EpsonSaleLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EpsonStatusQuestion(benchmark::State& state)
{
    RtPrinterSimulator printer;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        EpsonFiscalPrinter rt(QHostAddress::LocalHost, printer.port());
        runOnLoop(rt.command(QStringLiteral("1074")), state);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!printer.badFrames().isEmpty())
        state.SkipWithError("the simulator refused a frame");
}
BENCHMARK(BM_EpsonStatusQuestion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
} // namespace

LIRENZA_BENCHMARK_MAIN()
