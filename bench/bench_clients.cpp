// A registry of 100,000 clients (a clients.box of about 30 MB), as the
// invoice's client picker and the registry screen ("Clienti") meet it.
// Targets: no step of the UI thread over 16 ms while either is opened,
// searched or closed; memory with the picker open within twice the file's
// size over the idle app, and back when it closes.
//
//   open: the box read at start-up (once, for reference).
//   the old way, for reference: every client copied for the picker in one
//   step, and every match of a broad search built into one list of rows.
//   model: the longest step of the list model's search as the screens run
//   it, for "" (everyone), "c", "rossi" (some), "rossi 1" and "zzz"
//   (nobody), over the box's own records.
//   screens: the real picker (through the sale counter, as "Fattura" opens
//   it) and the real registry page in an offscreen window drawn on the UI
//   thread: the longest step of the event loop (frames included) while it
//   opens and lists everyone, while each search is typed a letter at a time
//   and runs, and while it closes; the first opening builds the dialog and
//   is given apart. Memory: resident memory of the idle app, with the
//   picker open after the searches, and once it is closed.
//
// Run: QT_QPA_PLATFORM=offscreen ./bench_clients [clients, default 100000]
//      ./bench_clients <clients> <folder>: only writes that clients.box in
//      folder (to try the screens by hand on such a registry)
#include "app_context.h"
#include "bench_window.h"
#include "invoices/client_adapters.h"
#include "invoices/client_list_model.h"
#include "invoices/client_store.h"
#include "invoices/invoice_ui.h"
#include "resident_memory.h"
#include "sale/sale_counter.h"
#include "sales/sale_context.h"
#include "storage/box_frame.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/record_adapter.h"
#include "storage/record_store.h"
#include "storage/secure_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(LirenzaPlugin)

namespace
{
double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

Client clientNumber(int i)
{
    static const char* const surnames[]
        = {"Rossi", "Bianchi", "Verdi", "Esposito", "Romano", "Colombo", "Ricci", "Marino", "Greco", "Bruno"};
    Client c;
    c.name = QStringLiteral("%1 %2 Srl").arg(QString::fromLatin1(surnames[i % 10])).arg(i);
    c.email = QStringLiteral("amministrazione%1@azienda-esempio.it").arg(i);
    c.phone = QStringLiteral("+39 011 %1").arg(5550000 + i);
    c.codiceDestinatario = QStringLiteral("M5UXCR%1").arg(i % 10);
    c.pecDestinatario = QStringLiteral("fatture%1@pec.azienda-esempio.it").arg(i);
    const QString taxCode = QStringLiteral("RSSMRA80A01L%1X").arg(i % 1000, 3, 10, QLatin1Char('0'));
    c.datiAnagrafici = DatiAnagrafici{IdFiscaleIVA{QStringLiteral("IT"), taxCode}, taxCode,
        Anagrafica{QStringLiteral("Azienda Esempio %1 S.r.l.").arg(i)}};
    c.sede = Sede{QStringLiteral("Via Roma %1").arg(i % 300 + 1), QStringLiteral("10121"), QStringLiteral("Torino"),
        QStringLiteral("TO"), QStringLiteral("IT")};
    c.partitaIva = QStringLiteral("%1").arg(10000000000LL + i);
    return c;
}

// The box file written in one go, frame by frame as the store writes them
// (a store write syncs every frame, which would take minutes here).
void writeBox(const QString& directory, int count)
{
    RecordStore encoder;
    registerClientAdapters(encoder);
    QFile file(directory + QStringLiteral("/clients.box"));
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < count; ++i) {
        RecordWriter writer(encoder.adapters());
        writer.writeValue(RecordValue::record(clientNumber(i)));
        file.write(BoxFrame::encode(quint32(i), writer.bytes()));
    }
}

// The longest single step of a search run as the screens run it, from the
// step that starts it to the last.
double longestSlice(ClientListModel& model, const std::function<void()>& start)
{
    QElapsedTimer clock;
    double longest = 0;
    bool done = false;
    QObject::connect(
        &model, &ClientListModel::searched, &model, [&done] { done = true; }, Qt::SingleShotConnection);
    clock.start();
    start();
    longest = double(clock.nsecsElapsed()) / 1e6;
    while (!done) {
        clock.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
    }
    return longest;
}

// The application, timing every event it delivers at the top level: a
// frame (the window's update timer and its update request: polish, sync and
// drawing, on the UI thread with the basic render loop) or any other work.
class TimedApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;
    double longestWork = 0;
    double longestFrame = 0;
    void restart() { longestWork = longestFrame = 0; }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QGuiApplication::notify(receiver, event);
        const bool frame
            = receiver->isWindowType() && (event->type() == QEvent::Timer || event->type() == QEvent::UpdateRequest);
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const bool done = QGuiApplication::notify(receiver, event);
        --m_depth;
        double& longest = frame ? longestFrame : longestWork;
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
        return done;
    }

private:
    int m_depth = 0;
};

TimedApplication* timedApp()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// The longest work and the longest frame on the UI thread from start()
// until done() holds and a frame has shown it.
struct Steps {
    double work = 0;
    double frame = 0;
    Steps& operator|=(const Steps& o)
    {
        work = std::max(work, o.work);
        frame = std::max(frame, o.frame);
        return *this;
    }
};

Steps longestStep(QQuickWindow* window, const std::function<void()>& start, const std::function<bool()>& done)
{
    TimedApplication* app = timedApp();
    app->restart();
    QElapsedTimer clock;
    clock.start();
    start();
    app->longestWork = std::max(app->longestWork, double(clock.nsecsElapsed()) / 1e6);
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 120000)
            qFatal("the screen did not get there in two minutes");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The frame that shows the end.
    bool drawn = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    window->update();
    while (!drawn && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    return {app->longestWork, app->longestFrame};
}

QObject* child(QObject* root, const char* name)
{
    QObject* found = root->findChild<QObject*>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// The search typed a letter at a time into field, each letter's search run
// to its end and shown.
Steps typed(QQuickWindow* window, QObject* field, QObject* model, const QString& text)
{
    Steps longest;
    const auto settled = [model] { return !model->property("searching").toBool(); };
    if (text.isEmpty())
        return longestStep(
            window, [field] { field->setProperty("text", QString()); }, settled);
    for (qsizetype n = 1; n <= text.size(); ++n)
        longest |= longestStep(
            window, [field, t = text.left(n)] { field->setProperty("text", t); }, settled);
    return longest;
}

struct ScreenFigures {
    Steps firstOpen; // the picker built and opened the first time
    Steps open;
    Steps search;
    Steps close;
    Steps registryOpen;
    Steps registrySearch;
    Steps registryClose;
    qint64 idle = 0, pickerOpen = 0, pickerClosed = 0;
    int listed = 0;
};

const char* const searches[] = {"c", "rossi", "rossi 1", "zzz", ""};

// The picker as "Fattura" opens it, and the registry page, on screen.
ScreenFigures screens(Box& box, RecordStore& records, const QString& folder)
{
    ScreenFigures f;
    PreferenceStore prefs(folder + QStringLiteral("/prefs.sqlite"));
    SecureStore secure(std::make_unique<MemoryBackend>());
    AppContext app(prefs, secure, records);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    app.attachTo(&engine);
    std::unique_ptr<QQuickWindow> window
        = bench::showWindowWith(engine, "host", "CheckoutHost", "anchors.fill: parent");
    SaleCounter* counter = SaleCounter::of(&engine);
    auto* model = qobject_cast<ClientListModel*>(counter->clientModel());
    QObject* host = window->property("host").value<QObject*>();
    // Opened as the invoice checkout opens it, until everyone is listed.
    std::optional<QCoro::Task<std::optional<Client>>> picking;
    bool answered = false;
    const auto open = [&] {
        answered = false;
        picking.emplace(counter->selectClient(ClientOffer{&box, {}}));
        QCoro::connect(std::move(*picking), counter, [&answered](const std::optional<Client>&) { answered = true; });
    };
    const auto pickerOpen = [&] {
        QObject* picker = host->property("clientPicker").value<QObject*>();
        return picker && picker->property("opened").toBool() && !model->searching();
    };
    const auto cancel = [&] {
        QObject* picker = host->property("clientPicker").value<QObject*>();
        QMetaObject::invokeMethod(child(picker, "clientPickerCancel"), "clicked");
    };
    const auto closed = [&] {
        QObject* picker = host->property("clientPicker").value<QObject*>();
        return answered && !picker->property("visible").toBool();
    };
    QQuickWindow* w = window.get();
    f.firstOpen = longestStep(w, open, pickerOpen);
    longestStep(w, cancel, closed);
    // Idle: the dialog built once, as the till keeps it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    f.idle = residentBytes();
    for (int round = 0; round < 3; ++round) {
        f.open |= longestStep(w, open, pickerOpen);
        f.listed = model->rowCount();
        QObject* picker = host->property("clientPicker").value<QObject*>();
        QObject* field = child(picker, "clientSearchField");
        for (const char* query : searches)
            f.search |= typed(w, field, model, QString::fromLatin1(query));
        if (round == 2) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            f.pickerOpen = residentBytes();
        }
        f.close |= longestStep(w, cancel, closed);
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    f.pickerClosed = residentBytes();

    // "Clienti": the page pushed, searched, and popped.
    QQmlComponent page(&engine);
    page.setData("import QtQuick\nimport QtQuick.Controls\nimport Lirenza\nClientiPage { }\n", QUrl());
    QQuickItem* content = window->contentItem();
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<QQuickItem> registry;
        QObject* rows = nullptr;
        const Steps opened = longestStep(
            w,
            [&] {
                registry.reset(qobject_cast<QQuickItem*>(page.create()));
                if (!registry)
                    qFatal("no page: %s", qPrintable(page.errorString()));
                registry->setParentItem(content);
                registry->setSize(content->size());
                rows = registry->property("viewModel").value<QObject*>()->property("model").value<QObject*>();
            },
            [&] { return !rows->property("searching").toBool(); });
        // The first page also compiles its types: the rounds after it are the figure.
        if (round > 0)
            f.registryOpen |= opened;
        QObject* field = child(registry.get(), "clientiSearchField");
        for (const char* query : searches)
            f.registrySearch |= typed(w, field, rows, QString::fromLatin1(query));
        f.registryClose |= longestStep(
            w, [&] { registry.reset(); }, [] { return true; });
    }
    return f;
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Frames are drawn on the UI thread: their time counts in its steps.
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    TimedApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    if (argc > 2) {
        writeBox(QString::fromLocal8Bit(argv[2]), count);
        return 0;
    }
    QTemporaryDir dir;
    writeBox(dir.path(), count);
    const double fileMb = mb(QFileInfo(dir.filePath(QStringLiteral("clients.box"))).size());

    // The program's own store, as the registry page finds it.
    QElapsedTimer clock;
    clock.start();
    RecordStore records;
    ClientStore clients = ClientStore::open(records, dir.path());
    std::printf("clients: %d, file %.1f MB, open %.0f ms\n", clients.box().length(), fileMb, double(clock.elapsed()));

    // The old way, for reference: a copy for the picker, and a broad search
    // answered in one step as rows for the screen.
    {
        clock.restart();
        const QList<Client> all = clients.clients();
        std::printf("picker copy (the old way): %.1f ms\n", double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        QVariantList rows;
        for (const int i : filterClients(all, QStringLiteral("c")))
            rows.append(QVariantMap{{QStringLiteral("index"), i}, {QStringLiteral("name"), all.at(i).name},
                {QStringLiteral("email"), all.at(i).email}});
        std::printf("whole list at once (\"c\", the old way): %.1f ms for %lld rows\n",
            double(clock.nsecsElapsed()) / 1e6, qlonglong(rows.size()));
    }

    // The model over the box's own records, as both screens run it.
    double modelLongest = 0;
    {
        ClientListModel model(&clientMatches);
        modelLongest = longestSlice(model, [&] { model.setBox(&clients.box()); });
        std::printf("model: listed with search \"\": longest step %.2f ms, %d found\n", modelLongest, model.rowCount());
        for (const char* query : searches) {
            const double slice = longestSlice(model, [&] { model.setQuery(QString::fromLatin1(query)); });
            modelLongest = std::max(modelLongest, slice);
            std::printf("model: search \"%s\": longest step %.2f ms, %d found\n", query, slice, model.rowCount());
        }
        clock.restart();
        model.clear();
        const double cleared = double(clock.nsecsElapsed()) / 1e6;
        std::printf("model: let go %.2f ms\n", cleared);
        modelLongest = std::max(modelLongest, cleared);
    }

    const ScreenFigures f = screens(clients.box(), records, dir.path());
    const auto line = [](const char* what, const Steps& steps) {
        std::printf("%s: longest work %.1f ms, longest frame %.1f ms\n", what, steps.work, steps.frame);
    };
    line("picker, first opening (builds the dialog)", f.firstOpen);
    line("picker opening", f.open);
    line("picker searches typed", f.search);
    line("picker closing", f.close);
    line("registry opening", f.registryOpen);
    line("registry searches typed", f.registrySearch);
    line("registry closing", f.registryClose);
    std::printf("picker listed %d\n", f.listed);
    const double openRatio = double(f.pickerOpen - f.idle) / 1e6 / fileMb;
    std::printf("memory: idle %.1f MB, picker open %.1f MB (+%.1f MB, %.3fx the file), picker closed %.1f MB "
                "(+%.1f MB over idle)\n",
        mb(f.idle), mb(f.pickerOpen), mb(f.pickerOpen - f.idle), openRatio, mb(f.pickerClosed),
        mb(f.pickerClosed - f.idle));
    Steps all;
    for (const Steps& s : {f.open, f.search, f.close, f.registryOpen, f.registrySearch, f.registryClose})
        all |= s;
    all.work = std::max(all.work, modelLongest);
    std::printf("summary: longest UI work %.2f ms, longest frame %.2f ms, picker open %.3fx the file over idle, "
                "closed +%.1f MB\n",
        all.work, all.frame, openRatio, mb(f.pickerClosed - f.idle));
    return 0;
}
