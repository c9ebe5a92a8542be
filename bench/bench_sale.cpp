// Sale screen at scale: scan-to-cart and one keystroke of the "Cerca" filter
// with a 50,000-item catalogue, against a (nearly) empty one.
//
//   ViewModel benchmarks: from the call to the cart/product model updated
//   (the deferred "cart_bucket" write is included in ScanAndSave).
//   Rendered benchmarks: the real POSMenu in an offscreen window; from the
//   key events to the next frame grabbed.
//
// Run: QT_QPA_PLATFORM=offscreen ./bench_sale
#include "bench_shop.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_json.h"
#include "catalogue_seed.h"
#include "sale/cart_model.h"
#include "sale/pos_menu_view_model.h"
#include "sale/windows_pos_view_model.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

namespace
{
QTemporaryDir& dataRoot()
{
    static QTemporaryDir dir;
    return dir;
}

// A stored catalogue of n items in 50 categories, every one with a price and
// its own barcode, loaded the way the home screen loads it.
Catalogue* catalogueOf(int n)
{
    static std::map<int, std::unique_ptr<Catalogue>> cache;
    auto& slot = cache[n];
    if (slot)
        return slot.get();

    auto* store = new PreferenceStore(dataRoot().path() + QStringLiteral("/bench-%1.sqlite").arg(n));
    bench::seedCatalogue(*store, n);
    slot = std::make_unique<Catalogue>(*store);
    slot->initializeData();
    return slot.get();
}

// The sale state every benchmark works on (the QML pages' engines show it too).
// Composed in main, once the data folder is set.
bench::Shop* g_shop = nullptr;

SaleContext& sale()
{
    return g_shop->sale();
}

// Keeps the cart the size of a receipt so that every iteration costs the same.
void keepCartSmall(benchmark::State& state)
{
    if (sale().cart().totalItems() < 20)
        return;
    state.PauseTiming();
    sale().cart().clearCart();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void scanInto(benchmark::State& state, bool withSave)
{
    const int n = int(state.range(0));
    Catalogue* catalogue = catalogueOf(n);
    CartModel cart(&sale().cart());
    PosMenuViewModel menu;
    menu.setCart(&sale().cart());
    menu.classBegin();
    menu.setCatalogue(catalogue);
    menu.componentComplete();
    sale().cart().clearCart();
    QCoreApplication::processEvents();

    const QString code = QString::number(bench::kFirstBarcode + n / 2);
    for (auto _ : state) {
        keepCartSmall(state);
        if (!menu.scan(code))
            state.SkipWithError("scan failed");
        if (withSave)
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(cart.rowCount());
    }
}

void BM_ScanToCart(benchmark::State& state)
{
    scanInto(state, false);
}

void BM_ScanAndSave(benchmark::State& state)
{
    scanInto(state, true);
}

void BM_SearchKeystroke(benchmark::State& state)
{
    Catalogue* catalogue = catalogueOf(int(state.range(0)));
    WindowsPosViewModel view;
    view.setCatalogue(catalogue);
    view.selectCategory(Catalogue::kSearchCategory);
    // "prodotto 1", "prodotto ", "prodotto 2", ...: each keystroke replaces
    // the rows of the grid model (a fifth of the catalogue, or all of it).
    int step = 0;
    for (auto _ : state) {
        view.setSearchQuery(
            step % 2 == 0 ? QStringLiteral("prodotto %1").arg(1 + (step / 2) % 4) : QStringLiteral("prodotto "));
        ++step;
        benchmark::DoNotOptimize(view.products()->rowCount());
    }
}

void typeText(QWindow* window, const QByteArray& text)
{
    for (char c : text)
        QTest::keyClick(window, c);
}

// The real page in an offscreen window.
struct RenderedPage {
    QQuickView view;
    QObject* menu = nullptr;

    explicit RenderedPage(Catalogue* catalogue)
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        g_shop->app.attachTo(view.engine());
        view.setInitialProperties({{QStringLiteral("catalogue"), QVariant::fromValue<QObject*>(catalogue)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        view.setSource(QUrl(QStringLiteral("qrc:/Lirenza/qml/sale/POSMenu.qml")));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("window not exposed");
        menu = view.rootObject();
        view.grabWindow();
    }
    QObject* saleViewModel() const
    {
        auto* saleView = menu->property("saleView").value<QObject*>();
        return saleView->property("viewModel").value<QObject*>();
    }
};

void BM_RenderedScan(benchmark::State& state)
{
    const int n = int(state.range(0));
    RenderedPage page(catalogueOf(n));
    sale().cart().clearCart();
    const QByteArray code = QByteArray::number(bench::kFirstBarcode + n / 2);
    QMetaObject::invokeMethod(page.menu, "focusBarcode");
    for (auto _ : state) {
        keepCartSmall(state);
        const int before = sale().cart().totalItems();
        typeText(&page.view, code);
        QTest::keyClick(&page.view, Qt::Key_Return);
        page.view.grabWindow();
        if (sale().cart().totalItems() != before + 1)
            state.SkipWithError("scan lost");
    }
}

void BM_RenderedSearchKeystroke(benchmark::State& state)
{
    RenderedPage page(catalogueOf(int(state.range(0))));
    QMetaObject::invokeMethod(page.saleViewModel(), "selectCategory", Q_ARG(QString, Catalogue::kSearchCategory));
    page.view.grabWindow();
    auto* search = page.menu->findChild<QQuickItem*>(QStringLiteral("searchBar"));
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    search->forceActiveFocus();
    typeText(&page.view, "prodotto ");
    page.view.grabWindow();
    // Backspace, then a digit: "prodotto 1", "prodotto ", "prodotto 2", ...
    // Every keystroke changes the whole screen of tiles.
    int step = 0;
    for (auto _ : state) {
        if (step % 2 == 0)
            QTest::keyClick(&page.view, char('1' + (step / 2) % 4));
        else
            QTest::keyClick(&page.view, Qt::Key_Backspace);
        ++step;
        page.view.grabWindow();
    }
}

// One frame of the page showing a full grid, with nothing changed: the floor
// under the rendered benchmarks (offscreen windows render in software).
void BM_RenderedFrame(benchmark::State& state)
{
    RenderedPage page(catalogueOf(int(state.range(0))));
    QMetaObject::invokeMethod(page.saleViewModel(), "selectCategory", Q_ARG(QString, Catalogue::kSearchCategory));
    for (auto _ : state)
        page.view.grabWindow();
}
} // namespace

BENCHMARK(BM_RenderedFrame)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ScanToCart)->Arg(1)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanAndSave)->Arg(1)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderedScan)->Arg(1)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_RenderedSearchKeystroke)->Arg(0)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(200);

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
    g_shop = nullptr;
    shop.reset();
    return 0;
}
