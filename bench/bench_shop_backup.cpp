// The whole-shop backup of a shop with 50,000 items and a year of closed
// days: how long a backup takes (copy, archive, read back and verify) and
// how large the file is; and how long a sale's commit takes while a backup
// runs on its own thread, against the same commits with no backup. Target:
// no sale held up by more than 10 ms.
#include "backup/shop_backup.h"
#include "invoices/client.h"
#include "invoices/client_store.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "takings/daily_close.h"
#include "takings/transaction_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
void fillShop(PreferenceStore& prefs, int items)
{
    nlohmann::ordered_json names = nlohmann::ordered_json::array(), prices = nlohmann::ordered_json::object(),
                           vat = nlohmann::ordered_json::object(), codes = nlohmann::ordered_json::object(),
                           stock = nlohmann::ordered_json::object();
    for (int i = 0; i < items; ++i) {
        const std::string name = "Articolo di prova numero " + std::to_string(i);
        names.push_back(name);
        prices[name] = 0.5 + (i % 400) * 0.25;
        vat[name] = i % 3 ? "22%" : "10%";
        codes[name] = std::to_string(8000000000000LL + i);
        stock[name] = i % 50;
    }
    nlohmann::ordered_json summaries = nlohmann::ordered_json::object();
    const QDate first(2026, 1, 1);
    for (int d = 0; d < 365; ++d) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["payments"] = {{"Contanti", 410.5 + d}, {"Elettronico", 220.25}, {"Ticket", 12.0}};
        entry["vatCodes"] = {{"22%", 400.75 + d}, {"10%", 230.0}, {"4%", 12.0}, {"N2", 0.0}};
        entry["total"] = 642.75 + d;
        summaries[summaryKey(first.addDays(d)).toStdString()] = entry;
    }
    QStringList queue;
    for (int q = 0; q < 50; ++q)
        queue << QStringLiteral(
            "{\"id\":\"%1\",\"total\":12.5,\"cartItems\":[{\"name\":\"Articolo\",\"prices\":[12.5]}]}")
                     .arg(q);
    PreferenceStore::Transaction t(prefs);
    prefs.setString(QStringLiteral("categories"), QStringLiteral("[\"Tutto\"]"));
    prefs.setString(
        QStringLiteral("categoryItems"), QString::fromStdString(nlohmann::ordered_json{{"Tutto", names}}.dump()));
    prefs.setString(QStringLiteral("itemPrices"), QString::fromStdString(prices.dump()));
    prefs.setString(QStringLiteral("VATCodes"), QString::fromStdString(vat.dump()));
    prefs.setString(QStringLiteral("barCodes"), QString::fromStdString(codes.dump()));
    prefs.setString(QStringLiteral("stockList"), QString::fromStdString(stock.dump()));
    prefs.setString(QStringLiteral("archive_2026_daily_summaries"), QString::fromStdString(summaries.dump()));
    prefs.setStringList(QStringLiteral("unsent_receipts"), queue);
    t.commit();
}

QByteArray clientsBox(const QString& folder, int count)
{
    {
        RecordStore store;
        ClientStore clients = ClientStore::open(store, folder);
        for (int i = 0; i < count; ++i) {
            Client c;
            c.name = QStringLiteral("Cliente %1").arg(i);
            c.email = QStringLiteral("cliente%1@example.org").arg(i);
            clients.add(c);
        }
        store.closeAll();
    }
    QFile f(QDir(folder).filePath(QStringLiteral("clients.box")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

double msOf(qint64 ns)
{
    return double(ns) / 1e6;
}

double percentile(std::vector<qint64> v, double p)
{
    std::sort(v.begin(), v.end());
    return msOf(v[std::min(v.size() - 1, size_t(p * double(v.size())))]);
}

// One sale as the checkout commits it into the takings.
qint64 commitSale(TransactionService& ledger, int i)
{
    QElapsedTimer t;
    t.start();
    ledger.addTransaction(
        2.5 + (i % 7), i % 2 ? QStringLiteral("Contanti") : QStringLiteral("Elettronico"), QStringLiteral("22%"));
    return t.nsecsElapsed();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int items = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    fillShop(prefs, items);
    ShopBackup::Sources sources;
    sources.preferencesPath = prefs.filePath();
    sources.clientsBox = clientsBox(dir.path(), 500);
    sources.installation = QByteArray("[support]\nemail=aiuto@example.org\n");
    sources.company = {{QStringLiteral("ragioneSociale"), QStringLiteral("Bar Prova")}};
    sources.appVersion = QStringLiteral("bench");
    const QString out = dir.filePath(QStringLiteral("Backup"));
    const QString staging = qEnvironmentVariableIsSet("BENCH_STAGING") ? qEnvironmentVariable("BENCH_STAGING")
                                                                       : dir.filePath(QStringLiteral("lavoro"));
    std::printf("shop: %d items, 365 closed days, 50 queued receipts, 500 clients; database %.1f MB\n", items,
        double(QFileInfo(prefs.filePath()).size()) / 1e6);

    // Time and size, median of five.
    std::vector<qint64> times;
    qint64 bytes = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const auto made
            = ShopBackup::make(sources, out, staging, {}, QDateTime(QDate(2027, 1, 2), QTime(7, 0)).addSecs(60 * run));
        times.push_back(t.nsecsElapsed());
        bytes = made.bytes;
    }
    std::printf("backup: median %.0f ms, file %.2f MB\n", percentile(times, 0.5), double(bytes) / 1e6);
    {
        QElapsedTimer t;
        t.start();
        const auto made = ShopBackup::make(
            sources, out, staging, QStringLiteral("passphrase di prova"), QDateTime(QDate(2027, 1, 3), QTime(7, 0)));
        std::printf("protected backup: %.0f ms, file %.2f MB\n", msOf(t.nsecsElapsed()), double(made.bytes) / 1e6);
    }

    // Sales in rounds: some with no backup, then as many while backups run
    // one after the other on their own thread, so both see the same disk.
    TransactionService ledger(prefs);
    std::vector<qint64> alone, during;
    int backups = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 200; ++i)
            alone.push_back(commitSale(ledger, i));
        std::atomic<bool> stop{false};
        std::atomic<int> made{0};
        std::thread backup([&, round] {
            for (int run = 0; !stop.load(); ++run) {
                ShopBackup::make(
                    sources, out, staging, {}, QDateTime(QDate(2027, 2, 1 + round), QTime(7, 0)).addSecs(60 * run));
                ++made;
            }
        });
        for (int i = 0; i < 200 || made.load() < 1; ++i)
            during.push_back(commitSale(ledger, i));
        stop = true;
        backup.join();
        backups += made.load();
    }
    const double p99Delay = percentile(during, 0.99) - percentile(alone, 0.99);
    const double maxDelay = percentile(during, 1.0) - percentile(alone, 1.0);
    std::printf("sale commit, no backup: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu sales)\n",
        percentile(alone, 0.5), percentile(alone, 0.99), percentile(alone, 1.0), alone.size());
    std::printf("sale commit, %d backups running: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu sales)\n", backups,
        percentile(during, 0.5), percentile(during, 0.99), percentile(during, 1.0), during.size());
    std::printf("sale delay from a backup: p99 %+.2f ms, max %+.2f ms (target <= 10 ms)\n", p99Delay, maxDelay);
    // How often a sale took 10 ms longer than the usual one, either way: on a
    // shared machine the disk alone makes some.
    const double usual = percentile(alone, 0.5);
    const auto slow = [&](const std::vector<qint64>& v) {
        return std::count_if(v.begin(), v.end(), [&](qint64 ns) { return msOf(ns) > usual + 10; });
    };
    std::printf("sales over %.2f ms: %ld of %zu with no backup, %ld of %zu with backups running\n", usual + 10,
        long(slow(alone)), alone.size(), long(slow(during)), during.size());
    return 0;
}
