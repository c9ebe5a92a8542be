// The queue of unsent receipts after a week offline, with its dialog open on
// screen (an offscreen window, rendered on the UI thread): for a queue of 50
// and of 5,000 receipts,
//
//   - the walk's pace: the mean time from one receipt sent to the next over
//     the first receipts of the walk, against its floor, one portal sale
//     from "Scontrino" to the printout plus the walk's pause between
//     receipts (target: at most 1.2x, whatever the queue's length);
//   - the growth of the resident memory from the start of the walk to its
//     peak (target: within 50 MB);
//   - the longest stall of the UI thread during the walk: the longest gap
//     between the ticks of a 5 ms timer, less the 5 ms (target: 100 ms);
//   - "Salva": the time the UI thread spends to queue one more sale;
//   - the longest stall while the dialog first opens over the queue.
//
// The simulator runs as a program of its own, so that what it keeps does not
// count. The walk is the queue's own walk; it is stopped after the measured
// receipts the way the till stops it, by a sale starting (an item in the
// cart), because sending 5,000 receipts at the portal's pace takes a quarter
// of an hour.
//
// Every commit is synced on the UI thread, so on a busy disk the stall and
// the pace include the disk's sync time; with TMPDIR on a tmpfs the figures
// are the application's own.
//
// Run: ./bench_queue_walk [receipts to walk, default 20]
#include "bench_shop.h"
#include "bench_window.h"
#include "sale_bench.h"
#include "sales/sale_context.h"
#include "sales/unsent_queue.h"
#include "sales/unsent_receipt.h"
#include "sim_process.h"
#include "storage/preference_store.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

namespace
{
constexpr int kPauseMs = 150; // the walk's pause between two receipts
constexpr int kSales = 8; // portal sales for the floor
constexpr int kSaves = 10;

// The longest gap between the ticks of a fine timer on the UI thread, and
// the peak resident memory seen at those ticks.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, double(now - m_last) / 1e6 - kTickMs);
            m_last = now;
            m_peak = std::max(m_peak, bench::residentBytes());
        });
    }
    void start()
    {
        m_longest = 0;
        m_peak = bench::residentBytes();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longest; }
    qint64 peakBytes() const { return m_peak; }

private:
    static constexpr int kTickMs = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longest = 0;
    qint64 m_peak = 0;
};

// n receipts of one to four lines, as a week of sales queued them.
QStringList queueOf(int n)
{
    QStringList texts;
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 7);
    for (int i = 0; i < n; ++i) {
        QList<CartItemModel> lines;
        QHash<QString, QString> codes;
        for (int line = 0; line <= i % 4; ++line) {
            const QString name = QStringLiteral("Articolo %1").arg((i * 7 + line * 13) % 40);
            if (codes.contains(name))
                continue;
            lines.append(CartItemModel{name, QList<double>((i + line) % 2 + 1, 0.5 + 0.1 * ((i + line) % 40))});
            codes.insert(name, line % 3 ? QStringLiteral("22%") : QStringLiteral("10%"));
        }
        texts << QString::fromStdString(
            UnsentReceipt::create(lines, QStringLiteral("Contanti"), codes, start + std::chrono::seconds(i * 100))
                .toJson()
                .dump());
    }
    return texts;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct Figures {
    double perReceiptMs = 0;
    double floorMs = 0;
    double growthMb = 0;
    double stallMs = 0;
    double floorStallMs = 0; // during the floor's sales, which write no queue
    double openMs = 0; // the longest stall while the dialog first opens
    double saveMs = 0;
    int sent = 0;
};

Figures measure(int queued, int toWalk, bench::PrinterSink& printer, bench::Shop& stores)
{
    Figures f;
    auto& prefs = stores.prefs;
    prefs.setStringList(QStringLiteral("unsent_receipts"), queueOf(queued));

    AppContext app(prefs, stores.secure, stores.records);
    SaleContext& sale = app.sale();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    app.attachTo(&engine);
    std::unique_ptr<QQuickWindow> window = bench::showWindowWith(engine, "dialog", "UnsentReceiptsDialog");
    QObject* dialog = window->property("dialog").value<QObject*>();
    StallWatch watch;
    watch.start();
    QMetaObject::invokeMethod(dialog, "open");
    waitFor([dialog] { return dialog->property("opened").toBool(); }, 30000);
    watch.stop();
    f.openMs = watch.longestMs();
    if (sale.unsentQueue().size() != queued)
        qFatal("queue of %d, not %d", sale.unsentQueue().size(), queued);

    // The sale screen's stand-in answers the payment question with cash.
    bench::CashUi ui;
    sale.checkout().setUi(&ui);

    // The floor: portal sales of two lines.
    watch.start();
    std::vector<double> sales;
    for (int i = 0; i < kSales; ++i) {
        sale.cart().addItem(QStringLiteral("Articolo 1"), 0.6);
        sale.cart().addItem(QStringLiteral("Articolo 2"), 0.7);
        sales.push_back(bench::timedUntilPrinted(printer, [&sale]() -> QCoro::Task<> {
            auto running = sale.checkout().checkout(false);
            co_await std::move(running);
        }));
        // The flow ends with the takings written, after the printout.
        waitFor([&sale] { return !sale.checkout().busy(); }, 30000);
    }
    watch.stop();
    f.floorMs = median(sales) + kPauseMs;
    f.floorStallMs = watch.longestMs();

    // The walk, with the dialog showing the queue.
    std::vector<qint64> sentAt;
    QElapsedTimer clock;
    QObject::connect(&sale.checkout(), &CheckoutService::receiptSent, &sale, [&] {
        sentAt.push_back(clock.nsecsElapsed());
        // A sale starts: the walk stops before its next receipt.
        if (int(sentAt.size()) == toWalk && sale.cart().bucket().isEmpty())
            sale.cart().addItem(QStringLiteral("Articolo 3"), 0.8);
    });
    waitFor([&sale] { return !sale.checkout().busy(); }, 30000);
    const qint64 before = bench::residentBytes();
    watch.start();
    clock.start();
    bench::runToEnd(sale.checkout().resendInBackground());
    watch.stop();
    f.sent = int(sentAt.size());
    if (f.sent > 1)
        f.perReceiptMs = double(sentAt.back() - sentAt.front()) / 1e6 / (f.sent - 1);
    f.growthMb = double(watch.peakBytes() - before) / 1e6;
    f.stallMs = watch.longestMs();
    sale.cart().clearCart();

    // "Salva": its UI-thread time, from the button to the queue stored.
    std::vector<double> saves;
    for (int i = 0; i < kSaves; ++i) {
        sale.cart().addItem(QStringLiteral("Articolo 4"), 0.9);
        QElapsedTimer timer;
        timer.start();
        bench::runToEnd(sale.checkout().saveCart());
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (sale.checkout().busy())
            qFatal("Salva did not end");
    }
    f.saveMs = median(saves);
    window.reset();
    return f;
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Frames are drawn on the UI thread: their time counts in its stalls.
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    const int toWalk = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 20;
    bench::useFreshDataRoot(QStringLiteral("lirenza-bench-queue-walk"));
    // The stores only: each measure composes an app context of its own on them.
    auto stores = std::make_unique<bench::Shop>();
    QProcess simulator;
    if (!bench::startSimulatorProcess(simulator, stores->secure))
        return 1;
    bench::PrinterSink printer;
    printer.becomeThePrinter(stores->prefs);

    // A first short walk warms up what is made once per process (the
    // portal's first connection, the dialog's compiled types).
    measure(5, 3, printer, *stores);
    std::vector<std::pair<int, Figures>> runs;
    for (const int queued : {50, 5000}) {
        const Figures f = measure(queued, toWalk, printer, *stores);
        runs.emplace_back(queued, f);
        std::printf(
            "queue %d: walked %d, per receipt %.1f ms, floor (sale + pause) %.1f ms, ratio %.3f; "
            "memory growth %.1f MB; longest UI stall %.1f ms (during the floor's sales %.1f ms); Salva %.2f ms; "
            "longest stall while the dialog first opens %.1f ms\n",
            queued, f.sent, f.perReceiptMs, f.floorMs, f.perReceiptMs / f.floorMs, f.growthMb, f.stallMs,
            f.floorStallMs, f.saveMs, f.openMs);
        std::fflush(stdout);
    }
    const Figures& small = runs.front().second;
    const Figures& large = runs.back().second;
    std::printf("walk of 5000: per receipt %.3fx its floor (target <= 1.2), %.3fx the walk of 50; "
                "memory growth %.1f MB (target <= 50); longest UI stall %.1f ms (target <= 100); "
                "Salva %.2f ms at 5000, %.2f ms at 50\n",
        large.perReceiptMs / large.floorMs, large.perReceiptMs / small.perReceiptMs, large.growthMb, large.stallMs,
        large.saveMs, small.saveMs);
    stores.reset();
    simulator.kill();
    simulator.waitForFinished();
    return 0;
}
