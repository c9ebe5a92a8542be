// The receipt archive with a busy bar's month: a date-range answer of 5,000
// receipts. Targets: from the answer to the list shown within 100 ms, one
// scroll frame within 16 ms.
//
//   BM_AnswerToModel: the answer's text read into receipts and the list
//   model filled.
//   BM_AnswerToListShown: the same, then the next frame of the real
//   ReceiptList in an offscreen window.
//   BM_ScrollFrame: the list scrolled by one card and the frame grabbed.
//
// Run: QT_QPA_PLATFORM=offscreen ./bench_receipt_list
#include "archive/receipt_archive.h"
#include "archive/receipt_list_model.h"
#include "bench_shop.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"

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
QTemporaryDir& dataRoot()
{
    static QTemporaryDir dir;
    return dir;
}

// The portal's answer for n receipts, one in ten voided and one in twenty a void.
const std::string& answerText(int n)
{
    static std::string text;
    if (!text.empty())
        return text;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < n; ++i) {
        nlohmann::ordered_json e
            = {{"idtrx", "T" + std::to_string(100000 + i)}, {"numeroProgressivo", "0001-" + std::to_string(1000 + i)},
                {"data", "0" + std::to_string(1 + i % 9) + "/12/2026 10:00:00"},
                {"tipoOperazione", i % 20 == 19 ? "A" : "V"}};
        if (i % 10 == 3)
            e["annulli"] = "A";
        if (i % 20 == 19)
            e["annulli"] = "0001-" + std::to_string(1000 + i - 1);
        e["ammontareComplessivo"] = 1.0 + (i % 700) / 10.0;
        list.push_back(e);
    }
    text = nlohmann::ordered_json{{"totalCount", n}, {"elencoRisultati", list}}.dump();
    return text;
}

// Composed in main, once the data folder is set.
bench::Shop* g_shop = nullptr;

SaleContext& sale()
{
    return g_shop->sale();
}

void BM_AnswerToModel(benchmark::State& state)
{
    const std::string& text = answerText(int(state.range(0)));
    ReceiptListModel model;
    for (auto _ : state) {
        model.setReceipts(ReceiptArchive::readResults(nlohmann::ordered_json::parse(text)));
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// The real ReceiptList, 480×800, in an offscreen window.
struct RenderedList {
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* list = nullptr;
    ReceiptListModel model;

    RenderedList()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        g_shop->app.attachTo(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Lirenza\nItem {\n"
                          "  property alias list: list\n"
                          "  ScontriniViewModel { id: archive }\n"
                          "  ReceiptList { id: list; anchors.fill: parent; viewModel: archive }\n}\n",
            QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            qFatal("no list: %s", qPrintable(component.errorString()));
        window.resize(480, 800);
        root->setSize(QSizeF(480, 800));
        root->setParentItem(window.contentItem());
        list = root->property("list").value<QQuickItem*>();
        list->setProperty("model", QVariant::fromValue<QObject*>(&model));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
        window.grabWindow();
    }
};

void BM_AnswerToListShown(benchmark::State& state)
{
    const std::string& text = answerText(int(state.range(0)));
    RenderedList shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.model.setReceipts({});
        shown.window.grabWindow();
        state.ResumeTiming();
        shown.model.setReceipts(ReceiptArchive::readResults(nlohmann::ordered_json::parse(text)));
        shown.window.grabWindow();
    }
    if (shown.list->property("count").toInt() != state.range(0))
        state.SkipWithError("list not filled");
}

void BM_ScrollFrame(benchmark::State& state)
{
    RenderedList shown;
    shown.model.setReceipts(
        ReceiptArchive::readResults(nlohmann::ordered_json::parse(answerText(int(state.range(0))))));
    shown.window.grabWindow();
    const qreal step = 70; // about one card
    qreal y = 0;
    for (auto _ : state) {
        y += step;
        if (y > 5000 * 60)
            y = 0;
        shown.list->setProperty("contentY", y);
        shown.window.grabWindow();
    }
}
} // namespace

BENCHMARK(BM_AnswerToModel)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerToListShown)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScrollFrame)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv)
{
    qputenv("LIRENZA_DATA_ROOT", dataRoot().path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    auto shop = std::make_unique<bench::Shop>();
    g_shop = shop.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The stores close while Qt SQL is still there.
    g_shop = nullptr;
    shop.reset();
    return 0;
}
