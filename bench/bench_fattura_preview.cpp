// The preview of a 1,000-line FatturaPA invoice, downloaded from the portal
// simulator on loopback. Target: from the download to the preview shown
// within 200 ms, not counting the portal's own answer time.
//
//   BM_PortalFloor: the download's HTTP requests (login and file, as the
//   simulator recorded them) replayed back-to-back by a bare
//   QNetworkAccessManager: the time the portal itself takes.
//   BM_DownloadToModel: the application's download through its portal
//   client, the file read into maps and the preview model filled.
//   BM_DownloadToScreenShown: the same, then the real preview screen made
//   in an offscreen window and its first frame drawn.
//   BM_FileToModel: the file already here: read and put into the model.
//
// Our own cost is BM_DownloadToScreenShown minus BM_PortalFloor.
// Run: QT_QPA_PLATFORM=offscreen ./bench_fattura_preview
#include "invoice_area.h"
#include "invoices/anteprima_fattura_model.h"
#include "invoices/fattura_preview.h"
#include "invoices/xml_map.h"
#include "portal/portal_client.h"
#include "portal/receipt_service.h"
#include "portal_bench.h"
#include "portal_simulator.h"
#include "storage/preference_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

namespace
{
constexpr int lines = 1000;
PortalSim::PortalSimulator* g_sim = nullptr;
QString g_id;
QByteArray g_file;
QList<PortalSim::Request> g_recorded;

// The official sample with its one line repeated, numbered 1 to n.
QByteArray invoiceWithLines(const QString& dataDir, int n)
{
    QFile sample(dataDir + QStringLiteral("/fatturapa/IT01234567890_FPR01.xml"));
    if (!sample.open(QIODevice::ReadOnly))
        qFatal("no sample in %s", qPrintable(dataDir));
    QByteArray xml = sample.readAll();
    const QByteArray open = "<DettaglioLinee>";
    const QByteArray close = "</DettaglioLinee>";
    const qsizetype from = xml.indexOf(open);
    const qsizetype to = xml.lastIndexOf(close) + close.size();
    const QByteArray line = xml.mid(from, xml.indexOf(close, from) + close.size() - from);
    QByteArray all;
    for (int i = 1; i <= n; ++i) {
        QByteArray copy = line;
        const qsizetype at = copy.indexOf("<NumeroLinea>");
        const qsizetype end = copy.indexOf("</NumeroLinea>");
        if (at >= 0 && end > at)
            copy.replace(at + 13, end - at - 13, QByteArray::number(i));
        all += copy + "\n      ";
    }
    xml.replace(from, to - from, all);
    return xml;
}

// Made in main, on the benchmark's secure store.
PortalClient* g_portal = nullptr;

PortalClient& client()
{
    return *g_portal;
}

QCoro::Task<QByteArray> download()
{
    auto fetch = ReceiptService::getFattura(client(), g_id);
    co_return co_await std::move(fetch);
}

// The file read and put into the model; false when it did not give a preview.
bool fill(AnteprimaFatturaModel& model, const QByteArray& file)
{
    model.setAnteprime(anteprimeFattura(parseXmlToMap(file), VersoFattura::Emessa, QStringLiteral("Bar Sport")));
    return model.rowCount() > lines * 6;
}

void BM_PortalFloor(benchmark::State& state)
{
    for (auto _ : state)
        bench::runToEnd(bench::replayRequests(g_sim, g_recorded, true));
}

void BM_DownloadToModel(benchmark::State& state)
{
    AnteprimaFatturaModel model;
    for (auto _ : state) {
        QByteArray file;
        bench::runToEnd([&file]() -> QCoro::Task<> { file = co_await download(); }());
        if (!fill(model, file))
            state.SkipWithError("no preview");
    }
}

// The real preview screen in an offscreen window, as the page pushes it.
struct ShownScreen {
    QQuickWindow window;
    QQmlEngine engine;
    QQmlComponent component{&engine};

    ShownScreen()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        component.loadUrl(QUrl(QStringLiteral("qrc:/Lirenza/qml/invoices/AnteprimaScreenFatturaInviata.qml")));
        if (component.isError())
            qFatal("no screen: %s", qPrintable(component.errorString()));
        window.resize(480, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
    }
    std::unique_ptr<QQuickItem> show(AnteprimaFatturaModel& model)
    {
        std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})));
        screen->setSize(QSizeF(480, 800));
        screen->setParentItem(window.contentItem());
        window.grabWindow();
        return screen;
    }
};

void BM_DownloadToScreenShown(benchmark::State& state)
{
    ShownScreen shown;
    for (auto _ : state) {
        AnteprimaFatturaModel model;
        QByteArray file;
        bench::runToEnd([&file]() -> QCoro::Task<> { file = co_await download(); }());
        if (!fill(model, file))
            state.SkipWithError("no preview");
        auto screen = shown.show(model);
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
}

void BM_FileToModel(benchmark::State& state)
{
    AnteprimaFatturaModel model;
    for (auto _ : state) {
        if (!fill(model, g_file))
            state.SkipWithError("no preview");
    }
}
} // namespace

BENCHMARK(BM_PortalFloor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DownloadToModel)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DownloadToScreenShown)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FileToModel)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    QTemporaryDir dataRoot;
    qputenv("LIRENZA_DATA_ROOT", dataRoot.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    PortalSim::PortalSimulator sim;
    g_sim = &sim;
    SecureStore secure(std::make_unique<MemoryBackend>());
    PortalClient portal(secure);
    g_portal = &portal;
    if (!bench::startPortal(sim, secure))
        return 1;
    g_file = invoiceWithLines(sim.invoices().dataDir(), lines);
    g_id = sim.invoices().seedIssued(QStringLiteral("1"), QDate::currentDate(), g_file);
    // One download recorded, for the floor.
    const qsizetype before = sim.requests().size();
    QByteArray first;
    bench::runToEnd([&first]() -> QCoro::Task<> { first = co_await download(); }());
    if (first != g_file) {
        std::fprintf(stderr, "the download did not give the file back\n");
        return 1;
    }
    g_recorded = sim.requests().mid(before);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
