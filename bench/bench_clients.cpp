// A registry of 100,000 clients (a clients.box of about 24 MB), as the
// invoice's client picker and the registry screen meet it. Targets: no step
// of the UI thread over 16 ms while a search runs; memory with the picker
// open within twice the file's size over the idle app, and back when it
// closes.
//
//   open: the box read at start-up (once, for reference).
//   picker copy: the clients handed to the picker (ClientStore::clients).
//   whole list at once: the old way, every match of a broad search built
//   into one list of rows in a single step (the reference).
//   longest slice: the longest step of the search as the screens run it,
//   for "" and "c" (everyone), "rossi" (some) and "zzz" (nobody).
//   memory: resident memory after start-up, with the picker's list and
//   search held, and after both are let go.
//
// Run: ./bench_clients [clients, default 100000]
#include "invoices/client_adapters.h"
#include "invoices/client_list_model.h"
#include "invoices/client_store.h"
#include "invoices/invoice_ui.h"
#include "resident_memory.h"
#include "storage/box_frame.h"
#include "storage/record_adapter.h"
#include "storage/record_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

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
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    writeBox(dir.path(), count);
    const double fileMb = mb(QFileInfo(dir.filePath(QStringLiteral("clients.box"))).size());

    RecordStore store;
    QElapsedTimer clock;
    clock.start();
    ClientStore clients = ClientStore::open(store, dir.path());
    std::printf("clients: %d, file %.1f MB, open %.0f ms\n", clients.box().length(), fileMb, double(clock.elapsed()));

    // The reference: a broad search answered in one step, as rows for the screen.
    {
        QCoreApplication::processEvents();
        const qint64 start = residentBytes();
        const QList<Client> all = clients.clients();
        clock.restart();
        QVariantList rows;
        for (const int i : filterClients(all, QStringLiteral("c")))
            rows.append(QVariantMap{{QStringLiteral("index"), i}, {QStringLiteral("name"), all.at(i).name},
                {QStringLiteral("email"), all.at(i).email}});
        std::printf("whole list at once (\"c\"): %.1f ms for %lld rows, +%.1f MB while held\n",
            double(clock.nsecsElapsed()) / 1e6, qlonglong(rows.size()), mb(residentBytes() - start));
    }
    QCoreApplication::processEvents();
    const qint64 before = residentBytes();

    // The registry screen: the box's records listed where they are.
    {
        ClientListModel registry(&clientMatches);
        QList<BoxKey> keys;
        clock.restart();
        QList<const Client*> records = clients.records(keys);
        std::printf("registry list: %.1f ms\n", double(clock.nsecsElapsed()) / 1e6);
        const double slice = longestSlice(registry, [&] { registry.setClients(std::move(records), std::move(keys)); });
        std::printf("registry search \"\": longest slice %.2f ms, %d found\n", slice, registry.rowCount());
    }

    double longest = 0;
    double openRatio = 0;
    {
        clock.restart();
        QList<Client> picked = clients.clients();
        std::printf("picker copy: %.1f ms\n", double(clock.nsecsElapsed()) / 1e6);
        ClientListModel model(&clientMatches);
        // Opened: everyone is listed.
        longest = longestSlice(model, [&] { model.setClients(std::move(picked)); });
        std::printf("search \"\" (opening): longest slice %.2f ms, %d found\n", longest, model.rowCount());
        for (const char* query : {"c", "rossi", "rossi 1", "zzz", ""}) {
            const double slice = longestSlice(model, [&] { model.setQuery(QString::fromLatin1(query)); });
            longest = std::max(longest, slice);
            std::printf("search \"%s\": longest slice %.2f ms, %d found\n", query, slice, model.rowCount());
        }
        const qint64 open = residentBytes();
        openRatio = double(open - before) / 1e6 / fileMb;
        std::printf("memory: idle %.1f MB, picker open %.1f MB (+%.1f MB, %.2fx the file)\n", mb(before), mb(open),
            mb(open - before), openRatio);
    }
    QCoreApplication::processEvents();
    const qint64 closed = residentBytes();
    std::printf("memory: picker closed %.1f MB (+%.1f MB over idle)\n", mb(closed), mb(closed - before));
    std::printf("summary: longest slice %.2f ms, picker open %.2fx the file over idle, closed +%.1f MB\n", longest,
        openRatio, mb(closed - before));
    return 0;
}
