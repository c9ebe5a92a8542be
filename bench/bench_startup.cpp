// Start-up to the first frame of the home screen, as a ratio against a bare
// Material ApplicationWindow (tool bar, tab bar, one button) built with the
// same Qt, measured in the same run (target: at most 1.2x); the ratio against
// a bare QQuickWindow is kept beside it. The resident memory of each process
// at its first frame gives the idle-memory ratio (target: at most 1.2x). All
// processes are timed the same way, from QProcess::start to the line they
// print once their first frame has been swapped. Run with
//   bench_startup --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the "ratio" counters of the medians (cpu_ratio_material compares
// the CPU time the processes used until their first frame).
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr char kBareFlag[] = "--bare-window";
constexpr char kMaterialFlag[] = "--material-window";

// The floor: what any Material application shows at its first frame.
const char kMaterialWindow[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    Material.theme: Material.Light
    header: ToolBar { Label { text: "Bare"; anchors.centerIn: parent } }
    footer: TabBar {
        TabButton { text: "Uno" }
        TabButton { text: "Due" }
        TabButton { text: "Tre" }
    }
    Button { anchors.centerIn: parent; text: "Premi" }
}
)";

int runMaterialWindow(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArray(kMaterialWindow));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("material: first frame\n");
        std::fflush(stdout);
    });
    return app.exec();
}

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

// Milliseconds from start until the process prints a line containing marker;
// rss gets its resident memory then, cpu its CPU time.
double msToFirstFrame(const QString& program, const QStringList& args, const QProcessEnvironment& env,
    const QByteArray& marker, double* rss = nullptr, double* cpu = nullptr)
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
            if (rss)
                *rss = residentMb(p.processId());
            if (cpu)
                *cpu = cpuMs(p.processId());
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
    double appTotal = 0, bareTotal = 0, materialTotal = 0, appRss = 0, materialRss = 0, appCpu = 0, materialCpu = 0;
    for (auto _ : state) {
        const double bare = msToFirstFrame(g_self, {QString::fromLatin1(kBareFlag)}, env, "bare: first frame");
        double rss = 0, floorRss = 0, cpu = 0, floorCpu = 0;
        const double material = msToFirstFrame(
            g_self, {QString::fromLatin1(kMaterialFlag)}, env, "material: first frame", &floorRss, &floorCpu);
        const double home = msToFirstFrame(app, {}, env, "prima schermata pronta", &rss, &cpu);
        if (bare < 0 || home < 0 || material < 0) {
            state.SkipWithError("a process did not show its first frame");
            return;
        }
        state.SetIterationTime(home / 1000.0);
        appTotal += home;
        bareTotal += bare;
        materialTotal += material;
        appRss += rss;
        materialRss += floorRss;
        appCpu += cpu;
        materialCpu += floorCpu;
    }
    const double n = double(state.iterations());
    state.counters["home_ms"] = appTotal / n;
    state.counters["bare_ms"] = bareTotal / n;
    state.counters["material_ms"] = materialTotal / n;
    state.counters["ratio"] = appTotal / bareTotal;
    state.counters["ratio_material"] = appTotal / materialTotal;
    state.counters["home_rss_mb"] = appRss / n;
    state.counters["material_rss_mb"] = materialRss / n;
    state.counters["rss_ratio"] = appRss / materialRss;
    state.counters["home_cpu_ms"] = appCpu / n;
    state.counters["material_cpu_ms"] = materialCpu / n;
    state.counters["cpu_ratio_material"] = appCpu / materialCpu;
}
BENCHMARK(BM_StartupRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kBareFlag) == 0)
            return runBareWindow(argc, argv);
        else if (std::strcmp(argv[i], kMaterialFlag) == 0)
            return runMaterialWindow(argc, argv);
    QCoreApplication core(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
