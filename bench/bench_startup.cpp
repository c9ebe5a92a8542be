// Start-up to the first frame of the home screen of a shop already set up,
// as a ratio against a bare Material ApplicationWindow (tool bar, tab bar,
// one button) built with the same Qt, measured in the same run (target: at
// most 1.2x); the ratio against a bare QQuickWindow is kept beside it. The
// resident memory of each process once it has gone idle after its first
// frame gives the idle-memory ratio (target: at most 1.15x; the memory at
// the first frame is kept for reference). BM_StartupLargeCatalogue does the
// same with 50,000 items in the catalogue (target: at most 1.3x). All
// processes are timed the same way, from QProcess::start to the line they
// print once their first frame has been swapped. Run with
//   bench_startup --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (under taskset -c 0,1 for the two-core figures) and read the "ratio"
// counters of the medians (cpu_ratio_material compares the CPU time the
// processes used until their first frame).
#include "bench_main.h"
#include "catalogue_seed.h"
#include "storage/preference_store.h"
#include "storage/startup_maintenance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace
{
constexpr char kBareFlag[] = "--bare-window";
constexpr char kMaterialFlag[] = "--material-window";

// Resident memory of a process in megabytes (Linux), or -1.
double residentMb(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * 4096 / 1e6 : -1;
}

// CPU time (user + system) a process has used so far in milliseconds
// (Linux), or -1. On a loaded machine it tells more than the wall time,
// which mostly measures the wait for a core.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses: utime and
    // stime are the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Waits until the process has used no CPU time for a while (the work it
// left for after its first frame is done), up to a bound.
void waitUntilIdle(qint64 pid)
{
    constexpr int kQuietPolls = 4;
    constexpr int kPollMs = 100;
    double last = cpuMs(pid);
    for (int quiet = 0, polls = 0; quiet < kQuietPolls && polls < 100; ++polls) {
        QThread::msleep(kPollMs);
        const double now = cpuMs(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

struct Sample {
    double rss = 0; // at the first frame
    double idleRss = 0; // once idle
    double cpu = 0; // until the first frame
};

// Milliseconds from start until the process prints a line containing marker;
// sample, when given, gets its resident memory and CPU time then, and its
// resident memory once it has gone idle.
double msToFirstFrame(const QString& program, const QStringList& args, const QProcessEnvironment& env,
    const QByteArray& marker, Sample* sample = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    QByteArray seen;
    double ms = -1;
    while (p.waitForReadyRead(30000)) {
        seen += p.readAll();
        if (seen.contains(marker)) {
            ms = timer.nsecsElapsed() / 1e6;
            if (sample) {
                sample->rss = residentMb(p.processId());
                sample->cpu = cpuMs(p.processId());
                waitUntilIdle(p.processId());
                sample->idleRss = residentMb(p.processId());
            }
            break;
        }
    }
    p.kill();
    p.waitForFinished(10000);
    return ms;
}

// The floors' program (bench/floor), built beside this one.
const QString g_floor = QStringLiteral(LIRENZA_STARTUP_FLOOR_EXE);

// A data folder the app has started in once (its first start writes the
// default catalogue and wipes the stores), with the first-use setup done, as
// in a shop that has been selling for a while; with items > 0, a catalogue
// of that many items in place of the default one.
bool prepareShop(const QTemporaryDir& root, QProcessEnvironment& env, int items)
{
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LIRENZA_DATA_ROOT"), root.path());
    if (msToFirstFrame(QStringLiteral(LIRENZA_APP_EXE), {}, env, "prima schermata pronta") < 0)
        return false;
    qputenv("LIRENZA_DATA_ROOT", root.path().toUtf8());
    PreferenceStore prefs(PreferenceStore::defaultPath());
    prefs.remove(firstUseSetupKey());
    if (items > 0)
        bench::seedCatalogue(prefs, items);
    return true;
}

// The app's start-up against both floors, in turns; the counters as the file
// comment says.
void measureStartup(benchmark::State& state, int items)
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!prepareShop(root, env, items)) {
        state.SkipWithError("the app did not start");
        return;
    }
    const QString app = QStringLiteral(LIRENZA_APP_EXE);
    double appTotal = 0, bareTotal = 0, materialTotal = 0;
    Sample appSum, materialSum;
    for (auto _ : state) {
        const double bare = msToFirstFrame(g_floor, {QString::fromLatin1(kBareFlag)}, env, "bare: first frame");
        Sample floor, home;
        const double material
            = msToFirstFrame(g_floor, {QString::fromLatin1(kMaterialFlag)}, env, "material: first frame", &floor);
        const double homeMs = msToFirstFrame(app, {}, env, "prima schermata pronta", &home);
        if (bare < 0 || homeMs < 0 || material < 0) {
            state.SkipWithError("a process did not show its first frame");
            return;
        }
        state.SetIterationTime(homeMs / 1000.0);
        appTotal += homeMs;
        bareTotal += bare;
        materialTotal += material;
        for (auto [sum, one] : {std::pair{&appSum, &home}, std::pair{&materialSum, &floor}}) {
            sum->rss += one->rss;
            sum->idleRss += one->idleRss;
            sum->cpu += one->cpu;
        }
    }
    const double n = double(state.iterations());
    state.counters["home_ms"] = appTotal / n;
    state.counters["bare_ms"] = bareTotal / n;
    state.counters["material_ms"] = materialTotal / n;
    state.counters["ratio"] = appTotal / bareTotal;
    state.counters["ratio_material"] = appTotal / materialTotal;
    state.counters["home_first_frame_rss_mb"] = appSum.rss / n;
    state.counters["material_first_frame_rss_mb"] = materialSum.rss / n;
    state.counters["home_rss_mb"] = appSum.idleRss / n;
    state.counters["material_rss_mb"] = materialSum.idleRss / n;
    state.counters["rss_ratio"] = appSum.idleRss / materialSum.idleRss;
    state.counters["home_cpu_ms"] = appSum.cpu / n;
    state.counters["material_cpu_ms"] = materialSum.cpu / n;
    state.counters["cpu_ratio_material"] = appSum.cpu / materialSum.cpu;
}

void BM_StartupRatio(benchmark::State& state)
{
    measureStartup(state, 0);
}
BENCHMARK(BM_StartupRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupLargeCatalogue(benchmark::State& state)
{
    measureStartup(state, int(state.range(0)));
}
BENCHMARK(BM_StartupLargeCatalogue)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

LIRENZA_BENCHMARK_MAIN()
