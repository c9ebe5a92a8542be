// The daily close against real stores, the virtual receipt printer and RT
// printer simulators on loopback.
#include "rt/epson_fiscal_printer.h"
#include "rt_printer_simulator.h"
#include "sales/sale_context.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/hostile_tcp_peer.h"
#include "support/run_task.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "takings/close_journal.h"
#include "takings/daily_close.h"
#include "takings/daily_close_service.h"
#include "takings/yearly_reset.h"
#include "virtual_escpos_printer.h"

#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using testsupport::runTask;
using namespace std::chrono_literals;

namespace
{
const QDateTime kNoon(QDate(2026, 3, 5), QTime(12, 0));

// One shop with its own data folder, a receipt printer and two RT printers,
// one on the "edit" port and one on the "epson" port.
struct Shop : TestShop {
    VirtualEscPosPrinter printer;
    RtPrinterSimulator edit;
    RtPrinterSimulator epson;
    QStringList messages; // "!" in front of errors

    // own: a store of the test's own (a small disk).
    explicit Shop(const QDateTime& now = kNoon, PreferenceStore* own = nullptr)
        : TestShop(own)
    {
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        qputenv("LIRENZA_RT_EDIT_PORT", QByteArray::number(edit.port()));
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(epson.port()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        prefs().setString(QStringLiteral("rtIpAddress"), QStringLiteral("127.0.0.1"));
        prefs().setInt(QStringLiteral("last_summary_year"), now.date().year());
        close().setClock([now] { return now; });
        QObject::connect(&close(), &DailyCloseService::message, &close(),
            [this](const QString& text, bool error) { messages << (error ? QStringLiteral("!") : QString()) + text; });
    }

    DailyCloseService& close() { return sale().dailyClose(); }
    void record(double amount, const char* label, const char* vat = "22%")
    {
        PreferenceStore::Transaction t(prefs());
        sale().ledger().addTransaction(amount, QString::fromUtf8(label), QString::fromLatin1(vat));
        t.commit();
    }
    Json summaries()
    {
        return Json::parse(prefs().getString(QStringLiteral("daily_summaries")).value_or("{}").toStdString());
    }
    Json entry(const char* day) { return summaries().value(day, Json()); }
    double cumulative() { return prefs().getDouble(QStringLiteral("corrispettivo_cumulativo")).value_or(0.0); }
    double running() { return prefs().getDouble(QStringLiteral("daily_total")).value_or(0.0); }
    // Every euro the shop has: closed days of every year plus the running day.
    double everything()
    {
        double sum = running();
        for (const QString& key : prefs().keys()) {
            if (key != QLatin1String("daily_summaries")
                && !(key.startsWith(QLatin1String("archive_")) && key.endsWith(QLatin1String("_daily_summaries"))))
                continue;
            const Json year = Json::parse(prefs().getString(key)->toStdString());
            for (const auto& [day, e] : year.items())
                sum += e.value("total", 0.0);
        }
        return sum;
    }
};
} // namespace

class TestDailyClose : public QObject
{
    Q_OBJECT
private slots:
    // Two closes on one day add into one entry; the summary is printed each time.
    void twoClosesOnOneDay()
    {
        Shop shop;
        shop.record(10.0, "Contanti");
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.sale().dailyTotal().value(), 0.0);
        shop.record(4.0, "Elettronico", "10%");
        QCOMPARE(shop.sale().dailyTotal().value(), 4.0);
        runTask(shop.close().azzeramento());

        QCOMPARE(QString::fromStdString(shop.summaries().dump()),
            QStringLiteral(R"({"2026-03-05":{"payments":{"Elettronico":4.0,"Contanti":10.0},)"
                           R"("vatCodes":{"10%":4.0,"22%":10.0},"total":14.0}})"));
        QCOMPARE(shop.cumulative(), 14.0);
        QCOMPARE(shop.running(), 0.0);
        QCOMPARE(shop.prefs().getString(QStringLiteral("daily_payment_details")), std::optional<QString>("{}"));
        QCOMPARE(shop.prefs().getString(QStringLiteral("daily_vat_details")), std::optional<QString>("{}"));
        QCOMPARE(shop.prefs().getString(QStringLiteral("last_total_date")), std::optional<QString>("2026-3-5"));
        QCOMPARE(shop.sale().dailyTotal().value(), 0.0);
        QTRY_COMPARE(shop.printer.jobs().size(), 2);
        QVERIFY(shop.printer.decoded(0).texts().join(QLatin1Char('\n')).contains(QStringLiteral("10.00")));
        QVERIFY(shop.messages.isEmpty());
    }

    // The day's cash rounding is closed beside the takings: the summary
    // entry keeps its three keys, the rounding goes to the closed day in a
    // key of its own (added into by a second close) and on the printed
    // summary, and the running rounding starts again from zero.
    void cashRoundingIsClosedBesideTheTakings()
    {
        Shop shop;
        shop.record(9.39, "Contanti");
        {
            PreferenceStore::Transaction t(shop.prefs());
            shop.sale().ledger().addCashRounding(0.01);
            shop.sale().ledger().addCashRounding(0.01);
            t.commit();
        }
        runTask(shop.close().azzeramento());
        QCOMPARE(QString::fromStdString(shop.entry("2026-03-05").dump()),
            QStringLiteral(R"({"payments":{"Contanti":9.39},"vatCodes":{"22%":9.39},"total":9.39})"));
        const auto closed = [&shop] {
            return Json::parse(
                shop.prefs().getString(QStringLiteral("daily_cash_roundings")).value_or("{}").toStdString());
        };
        QVERIFY(qAbs(closed().value("2026-03-05", 0.0) - 0.02) < 1e-9);
        QVERIFY(!shop.prefs().contains(QStringLiteral("daily_cash_rounding")));
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QVERIFY2(shop.printer.decoded(0).texts().contains(QStringLiteral("Arrotondamenti: +0.02 EUR")),
            qPrintable(shop.printer.decoded(0).texts().join('\n')));

        // A second close: a sale paid short by the rounding (-0.02), then
        // the close adds into the same day.
        shop.record(5.72, "Contanti");
        {
            PreferenceStore::Transaction t(shop.prefs());
            shop.sale().ledger().addCashRounding(-0.02);
            t.commit();
        }
        runTask(shop.close().azzeramento());
        QVERIFY(qAbs(closed().value("2026-03-05", 1.0)) < 1e-9);
        QTRY_COMPARE(shop.printer.jobs().size(), 2);
        QVERIFY(shop.printer.decoded(1).texts().contains(QStringLiteral("Arrotondamenti: -0.02 EUR")));

        // Without rounding the summary has no such line.
        shop.record(2.40, "Elettronico");
        runTask(shop.close().azzeramento());
        QTRY_COMPARE(shop.printer.jobs().size(), 3);
        QVERIFY(!shop.printer.decoded(2).texts().join('\n').contains(QStringLiteral("Arrotondamenti")));
    }

    // Damaged closed roundings never stop a close: the day closes, the
    // damaged text stays as it was and the lost rounding is in the error log.
    void damagedClosedRoundingsStillClose()
    {
        Shop shop;
        shop.prefs().setString(QStringLiteral("daily_cash_roundings"), QStringLiteral("[oops"));
        shop.record(9.39, "Contanti");
        {
            PreferenceStore::Transaction t(shop.prefs());
            shop.sale().ledger().addCashRounding(0.01);
            t.commit();
        }
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.running(), 0.0);
        QVERIFY(shop.entry("2026-03-05").is_object());
        QCOMPARE(shop.prefs().getString(QStringLiteral("daily_cash_roundings")), std::optional<QString>("[oops"));
        QVERIFY(!shop.prefs().contains(QStringLiteral("daily_cash_rounding")));
        QVERIFY(readTextFile(errorLogPath())
                    .contains(QStringLiteral("arrotondamenti del 2026-03-05 non archiviati (0.01)")));
    }

    void emptyCloseStillWritesTheDay()
    {
        Shop shop;
        shop.prefs().setStringList(QStringLiteral("dailySales"), {QStringLiteral("{}")});
        runTask(shop.close().azzeramento());
        QCOMPARE(QString::fromStdString(shop.entry("2026-03-05").dump()),
            QStringLiteral(R"({"payments":{},"vatCodes":{},"total":0.0})"));
        QVERIFY(!shop.prefs().contains(QStringLiteral("dailySales")));
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QVERIFY(shop.printer.decoded(0).texts().join(QLatin1Char('\n')).contains(QStringLiteral("0.00")));
    }

    // A failed summary print does not stop the close; it is logged.
    void failedPrintStillCloses()
    {
        Shop shop;
        shop.prefs().setString(QStringLiteral("printerPort"), QStringLiteral("Seriale"));
        shop.record(3.0, "Contanti");
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.entry("2026-03-05").value("total", -1.0), 3.0);
        QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("Stampa del riepilogo giornaliero non riuscita")));
    }

    // Summaries that do not decode stop the close before anything is cleared.
    void malformedSummariesKeepTheLedger()
    {
        Shop shop;
        shop.prefs().setString(QStringLiteral("daily_summaries"), QStringLiteral("[1,2]"));
        shop.record(6.0, "Contanti");
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.running(), 6.0);
        QCOMPARE(shop.cumulative(), 0.0);
        QCOMPARE(shop.prefs().getString(QStringLiteral("daily_summaries")), std::optional<QString>("[1,2]"));
        QCOMPARE(shop.sale().dailyTotal().value(), 6.0);
        QCOMPARE(shop.messages.size(), 1);
        QVERIFY(shop.messages[0].startsWith(QStringLiteral("!Chiusura giornaliera non riuscita: ")));
    }

    // Sales recorded while the summary prints land in the archived day or in
    // the new running day, never nowhere.
    void saleDuringThePrintIsNeverLost()
    {
        Shop shop;
        shop.record(10.0, "Contanti");
        bool printed = false;
        QObject::connect(&shop.printer, &VirtualEscPosPrinter::jobReceived, &shop.printer, [&] {
            shop.record(2.5, "Contanti");
            printed = true;
        });
        auto closing = shop.close().azzeramento();
        shop.record(1.0, "Elettronico"); // the close is waiting on the printer
        runTask(std::move(closing));
        QTRY_VERIFY(printed);
        QVERIFY(qAbs(shop.entry("2026-03-05").value("total", 0.0) + shop.running() - 13.5) < 1e-9);
        QVERIFY(qAbs(shop.everything() - 13.5) < 1e-9);
        QCOMPARE(shop.cumulative(), shop.entry("2026-03-05").value("total", 0.0));
    }

    // A second close asked while one runs is refused: the day counts once.
    void secondCloseWhileOneRunsIsRefused()
    {
        Shop shop;
        shop.record(8.0, "Contanti");
        QSignalSpy running(&shop.close(), &DailyCloseService::runningChanged);
        auto first = shop.close().azzeramento();
        QVERIFY(shop.close().running());
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.messages, QStringList{QStringLiteral("Chiusura giornaliera già in corso.")});
        runTask(std::move(first));
        QVERIFY(!shop.close().running());
        QCOMPARE(running.count(), 2);
        QCOMPARE(shop.cumulative(), 8.0);
        QCOMPARE(shop.entry("2026-03-05").value("total", 0.0), 8.0);
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
    }

    void rtFiscalClose_data()
    {
        QTest::addColumn<QString>("kind"); // "-": none stored
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("goesTo"); // "edit", "epson" or ""
        QTest::addColumn<QString>("message");
        QTest::newRow("edit") << "edit"
                              << "127.0.0.1"
                              << "edit" << QString();
        QTest::newRow("epson") << "epson"
                               << "127.0.0.1"
                               << "epson" << QString();
        QTest::newRow("no kind stored") << "-"
                                        << "127.0.0.1"
                                        << "epson" << QString();
        QTest::newRow("other kind") << "custom"
                                    << "127.0.0.1"
                                    << "" << QString();
        QTest::newRow("no address") << "edit"
                                    << ""
                                    << "" << QStringLiteral("Indirizzo IP della stampante non configurato.");
        QTest::newRow("host name") << "epson"
                                   << "localhost"
                                   << "" << QStringLiteral("!Chiusura fiscale RT non riuscita: ");
    }
    // In RT mode the day is closed, nothing is printed on the receipt
    // printer, and the RT printer of the stored kind makes its own close.
    void rtFiscalClose()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(QString, goesTo);
        QFETCH(QString, message);
        Shop shop;
        shop.sale().rtSettings().setUseRt(true);
        if (kind != QLatin1String("-"))
            shop.prefs().setString(QStringLiteral("selected_rt_printer"), kind);
        shop.prefs().setString(QStringLiteral("rtIpAddress"), address);
        shop.record(5.0, "Contanti");
        runTask(shop.close().azzeramento());

        QCOMPARE(shop.entry("2026-03-05").value("total", 0.0), 5.0);
        QCOMPARE(shop.running(), 0.0);
        QCOMPARE(shop.edit.sales(),
            goesTo == QLatin1String("edit") ? QList<QStringList>{{QStringLiteral("1F")}} : QList<QStringList>{});
        QCOMPARE(shop.epson.commands(),
            goesTo == QLatin1String("epson") ? QStringList{QStringLiteral("1F")} : QStringList{});
        QCOMPARE(shop.edit.commands(), QStringList{});
        QCOMPARE(shop.epson.sales(), QList<QStringList>{});
        if (message.isEmpty())
            QVERIFY(shop.messages.isEmpty());
        else
            QVERIFY2(shop.messages.size() == 1 && shop.messages[0].startsWith(message),
                qPrintable(shop.messages.join(QLatin1Char('|'))));
        QVERIFY(shop.printer.jobs().isEmpty());
    }

    // A fiscal close the printer does not take is shown in red; the day stays closed.
    void failedRtCloseIsShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("edit") << "edit";
        QTest::newRow("epson") << "epson";
    }
    void failedRtCloseIsShown()
    {
        QFETCH(QString, kind);
        Shop shop;
        shop.sale().rtSettings().setUseRt(true);
        shop.prefs().setString(QStringLiteral("selected_rt_printer"), kind);
        shop.edit.setMode(RtPrinterSimulator::Mode::Refuse);
        shop.epson.setMode(RtPrinterSimulator::Mode::Refuse);
        shop.record(5.0, "Contanti");
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.entry("2026-03-05").value("total", 0.0), 5.0);
        QCOMPARE(shop.messages.size(), 1);
        QVERIFY(shop.messages[0].startsWith(QStringLiteral("!Chiusura fiscale RT non riuscita: ")));
        QVERIFY(shop.messages[0].size() > QStringLiteral("!Chiusura fiscale RT non riuscita: ").size());
    }

    // A full disk (a real 512 KiB tmpfs) at the close, on the first close of
    // a new year: nothing is archived, cleared or sent to the printer, the
    // user sees why, and with space again the close is made once.
    void fullDiskClosesNothing()
    {
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("prefs.sqlite"));
        PreferenceStore store(file);
        Shop shop(kNoon, &store);
        shop.sale().rtSettings().setUseRt(true);
        shop.prefs().setString(QStringLiteral("selected_rt_printer"), QStringLiteral("epson"));
        shop.prefs().setInt(QStringLiteral("last_summary_year"), 2025);
        shop.prefs().setString(QStringLiteral("daily_summaries"),
            QStringLiteral(R"({"2025-12-30":{"payments":{"Contanti":7.0},"vatCodes":{"22%":7.0},"total":7.0}})"));
        shop.record(5.0, "Contanti");
        const auto before = DamageTools::prefRows(file);
        QVERIFY(disk.fill());
        runTask(shop.close().azzeramento());

        QCOMPARE(shop.messages.size(), 1);
        QVERIFY2(shop.messages[0].startsWith(QStringLiteral("!Chiusura giornaliera non riuscita: ")),
            qPrintable(shop.messages[0]));
        QCOMPARE(DamageTools::prefRows(file), before);
        QCOMPARE(shop.running(), 5.0);
        QCOMPARE(shop.sale().dailyTotal().value(), 5.0);
        QVERIFY(!shop.prefs().contains(QStringLiteral("archive_2025_daily_summaries")));
        QCOMPARE(shop.epson.commands(), QStringList{});

        QCOMPARE(shop.everything(), 12.0);

        // The year's first close puts the held takings into the old year.
        QVERIFY(disk.free());
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.messages.size(), 1);
        const auto rows = DamageTools::prefRows(file);
        QVERIFY(rows.value(QStringLiteral("archive_2025_daily_summaries")).contains(QStringLiteral("2025-12-30")));
        QCOMPARE(shop.everything(), 12.0);
        QCOMPARE(shop.entry("2026-03-05").value("total", -1.0), 0.0);
        QCOMPARE(shop.running(), 0.0);
        QCOMPARE(shop.epson.commands(), QStringList{QStringLiteral("1F")});
        QVERIFY(!rows.contains(CloseJournal::key));
        QVERIFY(rows.value(CloseJournal::recordKey).contains(QStringLiteral("eseguita")));
    }

    // The printer took the fiscal close but its answer was lost: nothing
    // tells whether the close was made, so it is not sent again by itself,
    // not at a restart either, and no new close runs until the user, having
    // looked at the printer, says whether it was made.
    void lostCloseAnswerIsAskedNotRepeated_data()
    {
        QTest::addColumn<QString>("loss"); // "stall": no answer at all; "silent": closed without one
        QTest::addColumn<bool>("made"); // the user's answer
        QTest::newRow("no answer, user saw the close") << "stall" << true;
        QTest::newRow("no answer, user saw none") << "stall" << false;
        QTest::newRow("closed without answer, user saw the close") << "silent" << true;
    }
    void lostCloseAnswerIsAskedNotRepeated()
    {
        QFETCH(QString, loss);
        QFETCH(bool, made);
        Shop shop;
        shop.context().rtSettings().setEpsonTimeouts({5s, 300ms});
        shop.sale().rtSettings().setUseRt(true);
        shop.prefs().setString(QStringLiteral("selected_rt_printer"), QStringLiteral("epson"));
        if (loss == QLatin1String("stall"))
            shop.epson.setStallCommands({QStringLiteral("1F")});
        else
            shop.epson.setSilentCommands({QStringLiteral("1F")});
        shop.record(5.0, "Contanti");
        runTask(shop.close().azzeramento());

        QCOMPARE(shop.entry("2026-03-05").value("total", 0.0), 5.0);
        QCOMPARE(shop.epson.commands(), QStringList{QStringLiteral("1F")});
        QCOMPARE(shop.close().closeToVerify(), QStringLiteral("2026-03-05"));
        QCOMPARE(shop.messages.size(), 1);
        QVERIFY2(shop.messages[0].contains(
                     QStringLiteral("Verificare sulla stampante RT se la chiusura fiscale del 2026-03-05")),
            qPrintable(shop.messages[0]));
        QCOMPARE(CloseJournal(shop.prefs()).current()->stage, QStringLiteral("uncertain"));

        // A restart asks again and sends nothing.
        shop.epson.setStallCommands({});
        shop.epson.setSilentCommands({});
        AppContext restartedApp(shop.prefs(), shop.root.secure(), shop.root.records());
        SaleContext& restarted = restartedApp.sale();
        restarted.dailyClose().setClock([] { return kNoon; });
        QStringList shown;
        QObject::connect(&restarted.dailyClose(), &DailyCloseService::message, &restarted,
            [&shown](const QString& text, bool) { shown << text; });
        restarted.recoverAtStart();
        QCOMPARE(restarted.dailyClose().closeToVerify(), QStringLiteral("2026-03-05"));

        // Meanwhile a new close is refused and leaves the takings alone.
        shop.record(2.0, "Contanti");
        runTask(restarted.dailyClose().azzeramento());
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].startsWith(QStringLiteral("Verificare sulla stampante RT")));
        QCOMPARE(shop.running(), 2.0);
        QCOMPARE(shop.epson.commands().size(), 1);

        QSignalSpy answered(&restarted.dailyClose(), &DailyCloseService::closeToVerifyChanged);
        runTask(restarted.dailyClose().answerCloseToVerify(made));
        QCOMPARE(answered.count(), 1);
        QCOMPARE(restarted.dailyClose().closeToVerify(), QString());
        QCOMPARE(shop.epson.commands().size(), made ? 1 : 2);
        QVERIFY(!CloseJournal(shop.prefs()).current());
        const Json record = Json::parse(shop.prefs().getString(CloseJournal::recordKey).value_or("{}").toStdString());
        QCOMPARE(QString::fromStdString(record["2026-03-05"].value("esito", "")),
            made ? QStringLiteral("confermata dall'utente") : QStringLiteral("eseguita"));
    }

    // A printer that answers the fiscal close wrongly: on "epson" only an
    // answer frame that checks records the close as made; anything else is
    // asked about like a silent printer. The line protocol of "edit" has no
    // answer to read, so there the close counts as made once it was taken.
    void hostilePrinterAtTheClose_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("esito"); // empty: not settled, asked about
        using B = HostileTcpPeer::Behaviour;
        QTest::newRow("epson, garbage") << "epson" << int(B::AnswersGarbage) << "";
        QTest::newRow("epson, reads 10 bytes and resets") << "epson" << int(B::ReadsThenResets) << "";
        QTest::newRow("epson, never reads") << "epson" << int(B::NeverReads) << "";
        QTest::newRow("epson, closes late") << "epson" << int(B::ClosesLate) << "";
        QTest::newRow("edit, garbage") << "edit" << int(B::AnswersGarbage) << "eseguita";
    }
    void hostilePrinterAtTheClose()
    {
        QFETCH(QString, kind);
        QFETCH(int, behaviour);
        QFETCH(QString, esito);
        HostileTcpPeer peer(static_cast<HostileTcpPeer::Behaviour>(behaviour));
        QVERIFY(peer.isListening());
        Shop shop;
        shop.context().rtSettings().setEpsonTimeouts({5s, 300ms});
        shop.sale().rtSettings().setUseRt(true);
        shop.sale().rtSettings().setKind(kind);
        qputenv(kind == QLatin1String("edit") ? "LIRENZA_RT_EDIT_PORT" : "LIRENZA_RT_EPSON_PORT",
            QByteArray::number(peer.port()));
        shop.record(5.0, "Contanti");
        runTask(shop.close().azzeramento());

        QCOMPARE(shop.entry("2026-03-05").value("total", 0.0), 5.0);
        const Json record = Json::parse(shop.prefs().getString(CloseJournal::recordKey).value_or("{}").toStdString());
        if (esito.isEmpty()) {
            QCOMPARE(CloseJournal(shop.prefs()).current()->stage, QStringLiteral("uncertain"));
            QCOMPARE(shop.close().closeToVerify(), QStringLiteral("2026-03-05"));
            QVERIFY(!record.contains("2026-03-05"));
            QCOMPARE(shop.messages.size(), 1);
            QVERIFY2(shop.messages[0].startsWith(QStringLiteral("!Chiusura fiscale RT non riuscita: "))
                    && shop.messages[0].endsWith(
                        QStringLiteral("Verificare sulla stampante RT se la chiusura fiscale del 2026-03-05 è stata "
                                       "eseguita.")),
                qPrintable(shop.messages[0]));
        } else {
            QVERIFY(!CloseJournal(shop.prefs()).current());
            QCOMPARE(QString::fromStdString(record["2026-03-05"].value("esito", "")), esito);
        }
        if (behaviour != int(HostileTcpPeer::Behaviour::NeverReads))
            QVERIFY(peer.received().contains("1F"));
    }

    // A printer that answers, in a frame that checks, that it refused the
    // close: certainly not made, recorded so, and the owner told to make it
    // on the printer; nothing is sent again by itself.
    void refusedCloseIsRecordedAndShown()
    {
        Shop shop;
        shop.sale().rtSettings().setUseRt(true);
        shop.epson.setRefusedCommands({QStringLiteral("1F")});
        shop.record(5.0, "Contanti");
        runTask(shop.close().azzeramento());
        QVERIFY(!CloseJournal(shop.prefs()).current());
        QCOMPARE(shop.close().closeToVerify(), QString());
        const Json record = Json::parse(shop.prefs().getString(CloseJournal::recordKey).value_or("{}").toStdString());
        QCOMPARE(QString::fromStdString(record["2026-03-05"].value("esito", "")),
            QStringLiteral("rifiutata: la stampante ha rifiutato la chiusura (stato 3)"));
        QCOMPARE(shop.messages,
            QStringList{QStringLiteral("!Chiusura fiscale RT non riuscita: la stampante ha rifiutato la chiusura "
                                       "(stato 3). Eseguire la chiusura dalla stampante.")});
        AppContext restartedApp(shop.prefs(), shop.root.secure(), shop.root.records());
        SaleContext& restarted = restartedApp.sale();
        restarted.recoverAtStart();
        QCOMPARE(shop.epson.commands(), QStringList{QStringLiteral("1F")});
    }

    // A close the printer never received (refused connection) is certainly
    // not made: it is sent at the next start, once, without asking.
    void unreachedCloseIsSentAtNextStart()
    {
        Shop shop;
        shop.sale().rtSettings().setUseRt(true);
        shop.prefs().setString(QStringLiteral("selected_rt_printer"), QStringLiteral("epson"));
        shop.epson.setMode(RtPrinterSimulator::Mode::Refuse);
        shop.record(5.0, "Contanti");
        runTask(shop.close().azzeramento());
        QCOMPARE(shop.messages.size(), 1);
        QVERIFY2(shop.messages[0].endsWith(QStringLiteral("Sarà inviata di nuovo al prossimo avvio.")),
            qPrintable(shop.messages[0]));
        QCOMPARE(shop.close().closeToVerify(), QString());
        QCOMPARE(CloseJournal(shop.prefs()).current()->stage, QStringLiteral("pending"));

        shop.epson.setMode(RtPrinterSimulator::Mode::Normal);
        AppContext restartedApp(shop.prefs(), shop.root.secure(), shop.root.records());
        SaleContext& restarted = restartedApp.sale();
        restarted.recoverAtStart();
        QTRY_VERIFY(!CloseJournal(shop.prefs()).current());
        QCOMPARE(shop.epson.commands(), QStringList{QStringLiteral("1F")});
        QCOMPARE(restarted.dailyClose().closeToVerify(), QString());
        QCOMPARE(shop.entry("2026-03-05").value("total", 0.0), 5.0);
    }

    // New Year's Eve: a close at 23:59:59, a sale after it, and the next
    // start on 1 January. Every euro is in exactly one year's summaries.
    void newYearsEveThenStart()
    {
        {
            Shop shop(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
            shop.record(10.0, "Contanti");
            runTask(shop.close().azzeramento());
            QCOMPARE(shop.entry("2026-12-31").value("total", 0.0), 10.0);
            shop.record(5.0, "Elettronico");
            shop.prefs().setString(QStringLiteral("last_total_date"), QStringLiteral("2026-12-31"));

            checkForYearlyReset(shop.prefs(), 2027); // the start on 1 January
            const Json archived = Json::parse(
                shop.prefs().getString(QStringLiteral("archive_2026_daily_summaries")).value_or("{}").toStdString());
            QCOMPARE(QString::fromStdString(archived.dump()),
                QStringLiteral(R"({"2026-12-31":{"payments":{"Elettronico":5.0,"Contanti":10.0},)"
                               R"("vatCodes":{"22%":15.0},"total":15.0}})"));
            QCOMPARE(shop.prefs().getDouble(QStringLiteral("archive_2026_cumulativo")), std::optional<double>(15.0));
            QVERIFY(!shop.prefs().contains(QStringLiteral("daily_summaries")));
            QCOMPARE(shop.everything(), 15.0);
        }
        // The app stayed open past midnight: the close first files the old
        // year, then writes the new year's day into the new year's object.
        {
            Shop shop(QDateTime(QDate(2027, 1, 1), QTime(0, 5)));
            shop.prefs().setInt(QStringLiteral("last_summary_year"), 2026);
            shop.record(7.0, "Contanti");
            shop.prefs().setString(QStringLiteral("last_total_date"), QStringLiteral("2026-12-31"));
            runTask(shop.close().azzeramento());
            QCOMPARE(shop.prefs().getInt(QStringLiteral("last_summary_year")), std::optional<qint64>(2027));
            const Json archived = Json::parse(
                shop.prefs().getString(QStringLiteral("archive_2026_daily_summaries")).value_or("{}").toStdString());
            QCOMPARE(archived.size(), size_t(1));
            QCOMPARE(archived["2026-12-31"].value("total", 0.0), 7.0);
            QCOMPARE(shop.summaries().size(), size_t(1));
            QCOMPARE(shop.entry("2027-01-01").value("total", -1.0), 0.0);
            QCOMPARE(shop.everything(), 7.0);
        }
    }
};

QTEST_GUILESS_MAIN(TestDailyClose)
#include "test_daily_close.moc"
