// Start-up to the first frame of the home screen, as a ratio against a bare
// Qt Quick window built with the same Qt, measured in the same run. Target:
// at most 1.5x. Both processes are timed the same way, from QProcess::start to
// the line they print once their first frame has been swapped. Run with
//   bench_startup --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the "ratio" counter of the medians.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace
{
constexpr char kBareFlag[] = "--bare-window";

// The reference: an empty Qt Quick window that reports its first frame.
int runBareWindow(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1280, 800);
    window.setColor(Qt::white);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("bare: first frame\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    window.show();
    return app.exec();
}

// Milliseconds from start until the process prints a line containing marker.
double msToFirstFrame(
    const QString& program, const QStringList& args, const QProcessEnvironment& env, const QByteArray& marker)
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
            break;
        }
    }
    p.kill();
    p.waitForFinished(10000);
    return ms;
}

QString g_self;

void BM_StartupRatio(benchmark::State& state)
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LIRENZA_DATA_ROOT"), root.path());
    const QString app = QStringLiteral(LIRENZA_APP_EXE);
    // The first start writes the default catalogue and wipes the stores; the
    // runs measured are ordinary later starts.
    msToFirstFrame(app, {}, env, "prima schermata pronta");
    double appTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        const double bare = msToFirstFrame(g_self, {QString::fromLatin1(kBareFlag)}, env, "bare: first frame");
        const double home = msToFirstFrame(app, {}, env, "prima schermata pronta");
        if (bare < 0 || home < 0) {
            state.SkipWithError("a process did not show its first frame");
            return;
        }
        state.SetIterationTime(home / 1000.0);
        appTotal += home;
        bareTotal += bare;
    }
    state.counters["home_ms"] = appTotal / double(state.iterations());
    state.counters["bare_ms"] = bareTotal / double(state.iterations());
    state.counters["ratio"] = appTotal / bareTotal;
}
BENCHMARK(BM_StartupRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kBareFlag) == 0)
            return runBareWindow(argc, argv);
    QCoreApplication core(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
