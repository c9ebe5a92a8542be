// The whole-shop backup of a shop with 50,000 items and a year of closed
// days: how long a backup takes (copy, archive, read back and verify) and
// how large the file is; and how long a sale's commit takes while a backup
// runs on its own thread, against as many commits with no backup in the same
// run. Target: no sale held up by more than 10 ms. With BENCH_LIST_SLOW set,
// every sale over the bound is listed with its wall-clock start, to be
// matched against a trace of the process (strace -ttt, perf).
#include "backup/backup_pace.h"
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
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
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

struct Sale {
    qint64 ns;
    qint64 startedUs; // wall clock, to match a trace of the process
};

double percentile(const std::vector<Sale>& sales, double p)
{
    std::vector<qint64> v;
    v.reserve(sales.size());
    for (const Sale& s : sales)
        v.push_back(s.ns);
    std::sort(v.begin(), v.end());
    return msOf(v[std::min(v.size() - 1, size_t(p * double(v.size())))]);
}

double percentile(std::vector<qint64> v, double p)
{
    std::sort(v.begin(), v.end());
    return msOf(v[std::min(v.size() - 1, size_t(p * double(v.size())))]);
}

long over(const std::vector<Sale>& sales, double boundMs)
{
    return long(std::count_if(sales.begin(), sales.end(), [&](const Sale& s) { return msOf(s.ns) > boundMs; }));
}

qint64 wallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The backup steps in time, as the backup reports them, to tell in which one
// a slow sale began.
class Steps
{
public:
    void mark(const QString& step)
    {
        std::lock_guard lock(m_mutex);
        if (m_marks.empty() || m_marks.back().second != step)
            m_marks.emplace_back(wallClockUs(), step);
    }
    QString at(qint64 us) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::upper_bound(m_marks.begin(), m_marks.end(), us,
            [](qint64 t, const std::pair<qint64, QString>& mark) { return t < mark.first; });
        return it == m_marks.begin() ? QStringLiteral("prima") : std::prev(it)->second;
    }
    // Each step's share of the time the backups ran, all but the step left out.
    std::map<QString, double> shares(const QString& leftOut) const
    {
        std::lock_guard lock(m_mutex);
        std::map<QString, double> out;
        double total = 0;
        for (size_t i = 0; i + 1 < m_marks.size(); ++i)
            if (m_marks[i].second != leftOut) {
                const double us = double(m_marks[i + 1].first - m_marks[i].first);
                out[m_marks[i].second] += us;
                total += us;
            }
        for (auto& [step, share] : out)
            share /= total;
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<qint64, QString>> m_marks;
};

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

// One sale as the checkout commits it into the takings.
Sale commitSale(TransactionService& ledger, int i)
{
    const qint64 started = wallClockUs();
    QElapsedTimer t;
    t.start();
    ledger.addTransaction(
        2.5 + (i % 7), i % 2 ? QStringLiteral("Contanti") : QStringLiteral("Elettronico"), QStringLiteral("22%"));
    return {t.nsecsElapsed(), started};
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

    // Sales in paired rounds on the same store and disk: as many with
    // backups running one after the other on their own thread as with none,
    // the order swapped every round so that neither side always follows the
    // other.
    TransactionService ledger(prefs);
    Steps steps;
    ShopBackup::Hooks stepHooks;
    stepHooks.progress = [&steps](int, const QString& step) { steps.mark(step); };
    const bool listSlow = qEnvironmentVariableIsSet("BENCH_LIST_SLOW");
    std::vector<Sale> alone, during;
    int backups = 0;
    const auto quiet = [&](int count) {
        for (int i = 0; i < count; ++i)
            alone.push_back(commitSale(ledger, i));
    };
    size_t lastRound = 200;
    for (int round = 0; round < 10; ++round) {
        if (round % 2)
            quiet(int(lastRound));
        const size_t before = during.size();
        std::atomic<bool> stop{false};
        std::atomic<int> made{0};
        std::thread backup([&, round] {
            // As the application's backup thread does.
            BackupPace::lowerThisThread();
            // Each new backup lets the oldest go, as the retention does once
            // the folder is full: its file is removed on the same disk.
            QString previous;
            for (int run = 0; !stop.load(); ++run) {
                const QString path = ShopBackup::make(sources, out, staging, {},
                    QDateTime(QDate(2027, 2, 1 + round), QTime(7, 0)).addSecs(60 * run), stepHooks)
                                         .path;
                steps.mark(QStringLiteral("rimozione del più vecchio"));
                if (!previous.isEmpty())
                    QFile::remove(previous);
                previous = path;
                ++made;
                steps.mark(QStringLiteral("fra due backup"));
            }
            QFile::remove(previous);
        });
        for (int i = 0; i < 200 || made.load() < 1; ++i)
            during.push_back(commitSale(ledger, i));
        stop = true;
        backup.join();
        steps.mark(QStringLiteral("nessun backup"));
        backups += made.load();
        lastRound = during.size() - before;
        if (round % 2 == 0)
            quiet(int(lastRound));
    }
    const double usual = percentile(alone, 0.5);
    const double bound = usual + 10;
    const auto report = [&](const char* what, const std::vector<Sale>& v) {
        std::printf("sale commit, %s: median %.2f ms, p99 %.2f ms, worst %.2f ms, %ld of %zu over %.2f ms\n", what,
            percentile(v, 0.5), percentile(v, 0.99), percentile(v, 1.0), long(over(v, bound)), v.size(), bound);
        if (listSlow)
            for (const Sale& s : v)
                if (msOf(s.ns) > bound)
                    std::printf("  slow sale (%s) at %.6f: %.2f ms\n", what, double(s.startedUs) / 1e6, msOf(s.ns));
    };
    report("no backup", alone);
    char running[64];
    std::snprintf(running, sizeof running, "%d backups running", backups);
    report(running, during);
    // A sale is held up by a backup when it takes more than 10 ms longer than
    // the usual sale. The quiet rounds show what the disk does on its own.
    const long late = long(over(during, bound));
    std::printf("bound (no sale delayed over 10 ms by a backup): %s; worst sale during backups %+.2f ms, with no "
                "backup %+.2f ms, over the usual sale\n",
        late == 0 ? "MET" : "NOT MET", percentile(during, 1.0) - usual, percentile(alone, 1.0) - usual);
    // Where the backups were when the slow sales began: a step that holds
    // them up has more than its share of the time.
    std::map<QString, int> slowBySteps;
    for (const Sale& s : during)
        if (msOf(s.ns) > bound)
            ++slowBySteps[steps.at(s.startedUs)];
    std::printf("slow sales during backups by the backup's step:");
    for (const auto& [step, n] : slowBySteps)
        std::printf(" %s %d;", qPrintable(step), n);
    std::printf("%s\n", slowBySteps.empty() ? " none" : "");
    std::printf("share of the time in each step:");
    for (const auto& [step, share] : steps.shares(QStringLiteral("nessun backup")))
        std::printf(" %s %.0f%%;", qPrintable(step), 100.0 * share);
    std::printf("\n");
    std::printf("load average: %s\n", loadAverage().constData());
    return 0;
}
