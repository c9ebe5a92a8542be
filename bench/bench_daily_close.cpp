// The part of the daily close that holds the UI thread: the store steps
// (year check, archive into "daily_summaries", clearing the ledger) in one
// transaction, with a ledger of 2,000 RT sales and a year of 365 closed
// days. Target: at most 16 ms in total (one frame), printing aside.
#include "bench_main.h"
#include "storage/preference_store.h"
#include "takings/daily_close.h"
#include "takings/sold_item.h"
#include "takings/transaction_service.h"
#include "takings/yearly_reset.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{
QString yearOfSummaries()
{
    nlohmann::ordered_json summaries = nlohmann::ordered_json::object();
    const QDate first(2026, 1, 1);
    for (int i = 0; i < 365; ++i) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["payments"] = {{"Contanti", 410.5 + i}, {"Elettronico", 220.25}, {"Ticket", 12.0}};
        entry["vatCodes"] = {{"22%", 400.75 + i}, {"10%", 230.0}, {"4%", 12.0}, {"N2", 0.0}};
        entry["total"] = 642.75 + i;
        summaries[summaryKey(first.addDays(i)).toStdString()] = entry;
    }
    return QString::fromStdString(summaries.dump());
}

// The running day: 2,000 RT sales over four VAT keys and two labels.
void fillLedger(PreferenceStore& prefs)
{
    TransactionService ledger(prefs);
    PreferenceStore::Transaction t(prefs);
    const char* const keys[] = {"22%", "10%", "4%", "N2 Non soggette"};
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("Articolo %1").arg(i % 150);
        const QHash<QString, QString> vat{{name, QLatin1String(keys[i % 4])}};
        ledger.processBucketAndAddTransactions(
            {{name, {1.5, 1.5, 2.0}}}, i % 3 ? QStringLiteral("Contanti") : QStringLiteral("Elettronico"), vat);
    }
    t.commit();
}

void BM_DailyCloseStoreSteps(benchmark::State& state)
{
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    const QString summaries = yearOfSummaries();
    prefs.setInt(QStringLiteral("last_summary_year"), 2026);
    fillLedger(prefs);
    const auto sales = prefs.getStringList(QStringLiteral("dailySales"));
    const auto payments = prefs.getString(QStringLiteral("daily_payment_details"));
    const auto vat = prefs.getString(QStringLiteral("daily_vat_details"));
    const auto total = prefs.getDouble(QStringLiteral("daily_total"));
    const QDate today(2026, 12, 31);
    for (auto _ : state) {
        state.PauseTiming();
        {
            PreferenceStore::Transaction t(prefs);
            prefs.setString(QStringLiteral("daily_summaries"), summaries);
            prefs.setStringList(QStringLiteral("dailySales"), *sales);
            prefs.setString(QStringLiteral("daily_payment_details"), *payments);
            prefs.setString(QStringLiteral("daily_vat_details"), *vat);
            prefs.setDouble(QStringLiteral("daily_total"), *total);
            t.commit();
        }
        state.ResumeTiming();

        PreferenceStore::Transaction transaction(prefs);
        yearlyResetSteps(prefs, today.year());
        benchmark::DoNotOptimize(closeLedgerDay(prefs, today));
        transaction.commit();
    }
    state.counters["sales"] = double(sales->size());
}
BENCHMARK(BM_DailyCloseStoreSteps)->Unit(benchmark::kMillisecond);
} // namespace

LIRENZA_BENCHMARK_MAIN()
