// Checkout, "Salva" and sending the queue, against the portal simulator over
// TLS, the virtual receipt printer and the RT printer simulator on loopback.
#include "catalogue/catalogue.h"
#include "catalogue/scale_barcode.h"
#include "common/app_error.h"
#include "portal/receipt_service.h"
#include "printing/cash_drawer.h"
#include "rt/epson_fiscal_printer.h"
#include "rt_printer_simulator.h"
#include "sales/checkout_service.h"
#include "sales/checkout_ui.h"
#include "sales/rt_sale_journal.h"
#include "sales/sale_context.h"
#include "sales/sale_journal.h"
#include "sales/unsent_queue.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/hostile_tcp_peer.h"
#include "support/portal_sim_harness.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "virtual_escpos_printer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <deque>

using namespace std::chrono_literals;

namespace
{
const QByteArray documentsPath = "/ser/api/documenti/v1/doc/documenti/";
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Where a test loses an answer on purpose: the bound it runs past, still
// wide enough for every other request on a loaded machine, and an answer
// that comes after the end of the test.
constexpr int kLostAnswerTimeoutSeconds = 8;
constexpr int kAnswerNeverComes = 600000;
// How long a test waits for a walk the timer started: a login, a post and a
// fetch on a machine that may be busy.
constexpr int kWalkWaitMs = 60000;

// One shop: its own data folder, the portal, the printers, a catalogue with
// the items of the tests, an empty cart and queue; the screens answer from
// the script, every payment dismissed unless a test queues one.
struct Shop : TestShop {
    VirtualEscPosPrinter printer;
    RtPrinterSimulator rt;

    // own: a store of the test's own (a small disk); portalTimeout: the
    // app's bound on each portal request, in seconds.
    explicit Shop(PreferenceStore* own = nullptr, int portalTimeout = PortalSimHarness::generousTimeoutSeconds)
        : TestShop(own, portalTimeout)
    {
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        qputenv("LIRENZA_RT_EDIT_PORT", QByteArray::number(rt.port()));
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(rt.port()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        prefs().setString(QStringLiteral("rtIpAddress"), QStringLiteral("127.0.0.1"));
        catalogue().addNewCategory(QStringLiteral("Bar"));
        catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.20, QStringLiteral("10%"), 0);
        catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), 4.50, QStringLiteral("22%"), 0);
        catalogue().addNewItem(
            QStringLiteral("Bar"), QStringLiteral("Giornale"), 1.50, QStringLiteral("N2 Non soggette"), 0);
        catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Acqua minerale"), 0.99, QStringLiteral("22%"), 0);
        ui.payment = std::nullopt;
        // The virtual printer always answers: the sale waits for its printout
        // however slow the machine is.
        sale().checkout().setPrintWait(60s);
        sale().checkout().setUi(&ui);
        sale().recoverAtStart();
    }

    // 9.39 over three VAT codes.
    void fillCart()
    {
        sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        sale().cart().addItem(QStringLiteral("Giornale"), 1.50);
        sale().cart().addItem(QStringLiteral("Acqua minerale"), 0.99);
    }

    QList<Json> submitted()
    {
        QList<Json> docs;
        for (const auto& r : portal.sim().requestsTo(documentsPath))
            if (r.method == "POST")
                docs << Json::parse(r.body.toStdString());
        return docs;
    }
    Json details(const char* key)
    {
        return Json::parse(prefs().getString(QString::fromLatin1(key)).value_or("{}").toStdString());
    }
    Json stock() { return details("stockList"); }
    double takings(const char* label) { return details("daily_payment_details").value(label, 0.0); }
    QStringList storedQueue()
    {
        return prefs().getStringList(QStringLiteral("unsent_receipts")).value_or(QStringList());
    }
    QStringList printedLines(int job) const { return printer.decoded(job).texts(); }
};

QString s(const Json& j)
{
    return QString::fromStdString(j.is_string() ? j.get<std::string>() : j.dump());
}

void run(QCoro::Task<> task)
{
    PortalSimHarness::wait(std::move(task));
}

// Sets a fault on the simulator when a request to the path has been seen n times.
void onNthRequest(PortalSim::PortalSimulator& sim, QByteArray method, QByteArray path, int n, std::function<void()> act)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(
        &sim, &PortalSim::PortalSimulator::requestReceived, &sim, [=](const QByteArray& m, const QByteArray& p) {
            if (m == method && p == path && ++*count == n)
                act();
        });
}
} // namespace

class TestCheckout : public QObject
{
    Q_OBJECT

private slots:
    void cashSaleIsCertifiedPrintedAndRecorded()
    {
        Shop shop;
        shop.catalogue().updateStock(QStringLiteral("Caffè"), 1);
        shop.fillCart();
        shop.ui.payments = {QStringLiteral("PC")};
        shop.sale().cart().setLotteryCode(QStringLiteral("AB12CD34"));
        QSignalSpy paid(&shop.sale().checkout(), &CheckoutService::salePaid);
        run(shop.sale().checkout().checkout(false));
        // The customer is told once, with the cart's own total.
        QCOMPARE(paid.size(), 1);
        QVERIFY(qAbs(paid[0][0].toDouble() - 9.39) < 1e-9);
        QCOMPARE(paid[0][1].toString(), QStringLiteral("PC"));

        const auto docs = shop.submitted();
        QCOMPARE(docs.size(), 1);
        const Json& dc = docs[0]["documentoCommerciale"];
        QCOMPARE(s(dc["vendita"][0]["tipo"]), QStringLiteral("PC"));
        QCOMPARE(s(dc["vendita"][0]["importo"]), QStringLiteral("9.40"));
        QCOMPARE(s(dc["cfCessionarioCommittente"]), QStringLiteral("")); // cash sales carry no lottery code
        QCOMPARE(s(dc["elementiContabili"][0]["aliquotaIVA"]), QStringLiteral("10"));
        QCOMPARE(shop.sale().cart().lotteryCode(), QString());
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(s(shop.stock()), s(Json::parse(R"({"Caffè":-1})")));
        QVERIFY(!SaleJournal(shop.prefs()).current());

        const auto payments = shop.details("daily_payment_details");
        QCOMPARE(payments.size(), 1u);
        QVERIFY(qAbs(payments["Contanti"].get<double>() - 9.39) < 1e-9);
        const auto vat = shop.details("daily_vat_details");
        QCOMPARE(vat.size(), 3u); // 10%, 22%, N2%
        QVERIFY(qAbs(vat["10%"].get<double>() - 2.40) < 1e-9);

        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        const QStringList lines = shop.printedLines(0);
        QVERIFY2(lines.contains(QStringLiteral("importo pagato: 9.40 EUR")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("Arr. DL N50-17 D +0.01 EUR")), qPrintable(lines.join('\n')));
        QCOMPARE(shop.ui.focusCount, 1);
    }

    // The drawer opens with the receipt of a cash sale, once, before the
    // heading; a card or ticket receipt never opens it, nor does a drawer
    // that is off.
    void drawerOpensWithTheCashReceipt_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<int>("pulses");
        QTest::newRow("cash, pin 2") << "PC"
                                     << "2" << 1;
        QTest::newRow("cash, pin 5") << "PC"
                                     << "5" << 1;
        QTest::newRow("cash, drawer off") << "PC"
                                          << "off" << 0;
        QTest::newRow("card") << "PE"
                              << "2" << 0;
        QTest::newRow("ticket") << "TR"
                                << "2" << 0;
    }
    void drawerOpensWithTheCashReceipt()
    {
        QFETCH(QString, payment);
        QFETCH(QString, pin);
        QFETCH(int, pulses);
        Shop shop;
        shop.sale().cashDrawer().set(pin, 30, 200);
        shop.fillCart();
        shop.ui.payments = {payment};
        run(shop.sale().checkout().checkout(false));

        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        const DecodedJob job = shop.printer.decoded(0);
        QVERIFY2(job.problems.isEmpty(), qPrintable(job.problems.join(',')));
        QCOMPARE(job.drawerKicks.size(), pulses);
        if (pulses) {
            QCOMPARE(job.drawerKicks[0].pin, pin.toInt());
            QCOMPARE(job.drawerKicks[0].onTime, 30);
            QCOMPARE(job.drawerKicks[0].offTime, 200);
            QCOMPARE(job.drawerKicks[0].atLine, 0); // as the receipt starts
        }
        // The receipt itself is the same either way.
        QVERIFY(job.texts().contains(QStringLiteral("STAMPA di RIEPILOGO")));
    }

    // A cash sale whose receipt was not printed at the counter is reprinted
    // later: the reprint never opens the drawer.
    void reprintNeverOpensTheDrawer()
    {
        Shop shop;
        shop.sale().cashDrawer().set(QStringLiteral("2"), CashDrawer::DefaultOnTime, CashDrawer::DefaultOffTime);
        shop.portal.sim().faults().forgetDocuments = true;
        shop.fillCart();
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        const QStringList toReprint = shop.sale().checkout().toReprint();
        QCOMPARE(toReprint.size(), 1);

        shop.portal.sim().faults().forgetDocuments = false;
        run(shop.sale().checkout().reprint(toReprint[0]));
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QVERIFY(shop.printedLines(0).contains(QStringLiteral("importo pagato: 9.40 EUR")));
        QCOMPARE(shop.printer.decoded(0).drawerKicks.size(), 0);
    }

    // A cash sale the portal refuses is paid at the counter all the same:
    // its temporary document opens the drawer. When the queue sends it
    // later, its certified receipt does not open it again.
    void queuedCashSaleOpensTheDrawerOnce()
    {
        Shop shop;
        shop.sale().cashDrawer().set(QStringLiteral("5"), CashDrawer::DefaultOnTime, CashDrawer::DefaultOffTime);
        shop.portal.sim().faults().refuseDocument = true;
        shop.fillCart();
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QVERIFY(shop.printedLines(0).contains(QStringLiteral("DOCUMENTO GESTIONALE")));
        QCOMPARE(shop.printer.decoded(0).drawerKicks.size(), 1);
        QCOMPARE(shop.printer.decoded(0).drawerKicks[0].pin, 5);

        shop.portal.sim().faults().refuseDocument = false;
        run(shop.sale().checkout().sendAllReceipts());
        QTRY_COMPARE(shop.printer.jobs().size(), 2);
        QVERIFY(shop.printedLines(1).contains(QStringLiteral("STAMPA di RIEPILOGO")));
        QCOMPARE(shop.printer.decoded(1).drawerKicks.size(), 0);
    }

    // The change stays in the drawer: the takings hold what the documents
    // say (9.39), the cash paid (9.40) is 0.01 more, kept as the day's
    // rounding so the drawer count reconciles at the close.
    void cashRoundingStaysOutOfTheTakings()
    {
        Shop shop;
        for (int sale = 0; sale < 2; ++sale) {
            shop.fillCart();
            shop.ui.payments = {QStringLiteral("PC")};
            run(shop.sale().checkout().checkout(false));
        }
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().cart().addItem(QStringLiteral("Acqua minerale"), 0.99);
        shop.ui.payments = {QStringLiteral("PE")}; // 5.49 by card: no rounding
        run(shop.sale().checkout().checkout(false));

        auto& prefs = shop.prefs();
        QVERIFY(qAbs(shop.takings("Contanti") - 18.78) < 1e-9);
        QVERIFY(qAbs(prefs.getDouble(QStringLiteral("daily_total")).value() - 24.27) < 1e-9);
        QVERIFY(qAbs(prefs.getDouble(QStringLiteral("daily_cash_rounding")).value_or(0.0) - 0.02) < 1e-9);
    }

    // The RT line protocol has no drawer command: a cash sale printed on the
    // RT printer opens the drawer on a job of its own to the receipt
    // printer, which prints nothing; a card sale sends no job at all.
    void rtCashSaleOpensTheDrawerThroughTheReceiptPrinter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("pulses");
        QTest::newRow("edit cash") << "edit"
                                   << "1T" << 1;
        QTest::newRow("epson cash") << "epson"
                                    << "1T" << 1;
        QTest::newRow("edit card") << "edit"
                                   << "2T" << 0;
        QTest::newRow("epson card") << "epson"
                                    << "3T" << 0;
    }
    void rtCashSaleOpensTheDrawerThroughTheReceiptPrinter()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(int, pulses);
        Shop shop;
        auto& prefs = shop.prefs();
        prefs.setBool(QStringLiteral("usaRT"), true);
        prefs.setString(QStringLiteral("selected_rt_printer"), kind);
        shop.sale().cashDrawer().set(QStringLiteral("2"), CashDrawer::DefaultOnTime, CashDrawer::DefaultOffTime);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.rtPayments = {answer};
        run(shop.sale().checkout().checkout(false));
        QTRY_COMPARE(shop.rt.sales().size(), 1);
        QCOMPARE(shop.rt.sales()[0].last(), answer);

        // "Apri cassetto" afterwards: its job is the last to come, so any
        // job of the sale has come by then.
        run(shop.sale().cashDrawer().open(shop.context().printing()));
        QTRY_COMPARE(shop.printer.jobs().size(), pulses + 1);
        for (int i = 0; i < pulses + 1; ++i) {
            const DecodedJob job = shop.printer.decoded(i);
            QCOMPARE(job.drawerKicks.size(), 1);
            QCOMPARE(job.drawerKicks[0].pin, 2);
            QCOMPARE(job.drawerKicks[0].onTime, 25);
            QCOMPARE(job.drawerKicks[0].offTime, 250);
            QVERIFY(job.lines.isEmpty());
        }
    }

    // "Apri cassetto" with the drawer off says so and sends nothing.
    void drawerOffIsNotOpened()
    {
        Shop shop;
        QVERIFY_THROWS_EXCEPTION(AppError, run(shop.sale().cashDrawer().open(shop.context().printing())));
        shop.sale().cashDrawer().set(QStringLiteral("2"), 1, 255);
        run(shop.sale().cashDrawer().open(shop.context().printing()));
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QCOMPARE(shop.printer.decoded(0).drawerKicks[0].onTime, 1);
        QCOMPARE(shop.printer.decoded(0).drawerKicks[0].offTime, 255);
    }

    // The receipt of a certified sale that does not reach the paper: the
    // cashier is told what happened once it is known, however long after
    // the wait for the printout; the sale is recorded once and waits to be
    // reprinted. A printout still under way when the wait ends is not
    // reported as missing.
    void printoutOutcomeReachesTheCashier_data()
    {
        QTest::addColumn<int>("peer"); // a HostileTcpPeer behaviour, or -1 for the virtual printer
        QTest::addColumn<bool>("paperOut");
        QTest::addColumn<int>("printWaitMs");
        QTest::addColumn<QString>("told");
        const QString cutShort = QStringLiteral("!Scontrino certificato, ma la stampa si è interrotta: ristamparlo");
        const int generous = 60000;
        QTest::newRow("printed") << -1 << false << generous << QString();
        QTest::newRow("still printing when the wait ends") << -1 << false << 0 << QString();
        QTest::newRow("cut short") << int(HostileTcpPeer::Behaviour::ReadsThenResets) << false << generous << cutShort;
        QTest::newRow("cut short after the wait ended")
            << int(HostileTcpPeer::Behaviour::ReadsThenResets) << false << 0 << cutShort;
        QTest::newRow("paper out") << -1 << true << generous
                                   << QStringLiteral(
                                          "!Scontrino certificato, ma la stampante è senza carta: ristamparlo");
        QTest::newRow("never answers") << int(HostileTcpPeer::Behaviour::NeverReads) << false << 0
                                       << QStringLiteral("!Scontrino certificato, ma la stampante non ha confermato la "
                                                         "stampa: controllarla e ristamparlo");
    }
    void printoutOutcomeReachesTheCashier()
    {
        QFETCH(int, peer);
        QFETCH(bool, paperOut);
        QFETCH(int, printWaitMs);
        QFETCH(QString, told);
        Shop shop;
        std::unique_ptr<HostileTcpPeer> hostile;
        if (peer >= 0) {
            hostile = std::make_unique<HostileTcpPeer>(HostileTcpPeer::Behaviour(peer));
            qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(hostile->port()));
        }
        qputenv(
            "LIRENZA_PRINTER_STATUS_TIMEOUT_MS", peer == int(HostileTcpPeer::Behaviour::NeverReads) ? "300" : "60000");
        shop.printer.setPaperOut(paperOut);
        shop.sale().checkout().setPrintWait(std::chrono::milliseconds(printWaitMs));
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        QSignalSpy listed(&shop.sale().checkout(), &CheckoutService::toReprintChanged);
        run(shop.sale().checkout().checkout(false));
        // Recorded at once, whatever the printer is still doing.
        QVERIFY(qAbs(shop.details("daily_payment_details")["Contanti"].get<double>() - 4.50) < 1e-9);
        QVERIFY(!SaleJournal(shop.prefs()).current());

        QStringList expected{QStringLiteral("Scontrino inviato con successo!")};
        if (told.isEmpty()) {
            QTRY_COMPARE(shop.printer.jobs().size(), 1);
            QVERIFY(shop.printedLines(0).contains(QStringLiteral("importo pagato: 4.50 EUR")));
        } else {
            expected << told;
            QTRY_COMPARE(shop.ui.messages.size(), 2);
            QCOMPARE(listed.count(), 1);
            const QStringList toReprint = shop.sale().checkout().toReprint();
            QCOMPARE(toReprint.size(), 1);
            QVERIFY(readTextFile(shop.root.documents() + QStringLiteral("/error_log.txt"))
                        .contains(toReprint[0] + " certificato ma non stampato"));
        }
        QCOMPARE(shop.ui.messages, expected);
        QCOMPARE(shop.sale().checkout().toReprint().isEmpty(), told.isEmpty());
        QCOMPARE(shop.portal.sim().documents().size(), 1);
        QVERIFY(qAbs(shop.details("daily_payment_details")["Contanti"].get<double>() - 4.50) < 1e-9);
        qunsetenv("LIRENZA_PRINTER_STATUS_TIMEOUT_MS");
    }

    // Paper out: the failure comes with the reprint of that very sale at
    // hand; once the paper is in, the reprint prints the same receipt, and
    // the sale stays certified and recorded once.
    void paperOutOffersTheReprintAtHand()
    {
        Shop shop;
        qputenv("LIRENZA_PRINTER_STATUS_TIMEOUT_MS", "60000");
        shop.printer.setPaperOut(true);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        QTRY_COMPARE(shop.ui.reprintOffered.size(), 1);
        QCOMPARE(shop.ui.messages.last(),
            QStringLiteral("!Scontrino certificato, ma la stampante è senza carta: ristamparlo"));
        const QString idtrx = shop.ui.reprintOffered.first();
        QCOMPARE(shop.sale().checkout().toReprint(), QStringList{idtrx});
        QCOMPARE(shop.printer.jobs().size(), 1);

        shop.printer.setPaperOut(false);
        shop.ui.messages.clear();
        run(shop.sale().checkout().reprint(idtrx));
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino ristampato")});
        QTRY_COMPARE(shop.printer.jobs().size(), 2);
        QCOMPARE(shop.printedLines(1), shop.printedLines(0));
        QVERIFY(shop.printedLines(1).contains(QStringLiteral("importo pagato: 4.50 EUR")));
        QVERIFY(shop.sale().checkout().toReprint().isEmpty());
        QCOMPARE(shop.ui.reprintOffered.size(), 1);
        QCOMPARE(shop.portal.sim().documents().size(), 1);
        QVERIFY(qAbs(shop.details("daily_payment_details")["Contanti"].get<double>() - 4.50) < 1e-9);
        qunsetenv("LIRENZA_PRINTER_STATUS_TIMEOUT_MS");
    }

    // Labels of the scale: each weighed unit is its own unit at its own
    // price (weight times the price per kg), a priced label sells at the
    // price it carries; the portal gets those unit prices.
    void scaleLabelsAreCertifiedAtTheirPrices()
    {
        Shop shop;
        shop.catalogue().addNewItem(
            QStringLiteral("Bar"), QStringLiteral("Prosciutto"), 12.90, QStringLiteral("10%"), 1234);
        shop.catalogue().addNewItem(QStringLiteral("Bar"), QStringLiteral("Torta"), 18.00, QStringLiteral("10%"), 4321);
        QList<ScalePattern> patterns;
        for (const char* text : {"21IIIIIPPPPPC", "28IIIIIWWWWWC"})
            patterns << ScalePattern::parse(QString::fromLatin1(text)).value();
        for (const char* code : {"2801234003656", "2801234005001", "2104321003509"}) {
            const ScaleSale unit = readScaleSale(QString::fromLatin1(code), patterns, shop.catalogue());
            QCOMPARE(unit.outcome, ScaleSale::Outcome::Sold);
            shop.sale().cart().addItem(unit.item, unit.price, {}, unit.note);
        }
        QCOMPARE(shop.sale().cart().notesOf(QStringLiteral("Prosciutto")).size(), 2);
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));

        const auto docs = shop.submitted();
        QCOMPARE(docs.size(), 1);
        const Json& dc = docs[0]["documentoCommerciale"];
        QCOMPARE(s(dc["vendita"][0]["importo"]), QStringLiteral("14.65")); // 14.66 rounded for cash
        QMap<QString, QList<double>> unitPrices;
        for (const Json& line : dc["elementiContabili"])
            unitPrices[s(line["descrizioneProdotto"])] << s(line["prezzoLordo"]).toDouble();
        std::sort(unitPrices[QStringLiteral("Prosciutto")].begin(), unitPrices[QStringLiteral("Prosciutto")].end());
        QCOMPARE(unitPrices.value(QStringLiteral("Prosciutto")), (QList<double>{4.71, 6.45}));
        QCOMPARE(unitPrices.value(QStringLiteral("Torta")), QList<double>{3.50});
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QVERIFY(shop.sale().cart().notesOf(QStringLiteral("Prosciutto")).isEmpty());
        QVERIFY(qAbs(shop.takings("Contanti") - 14.66) < 1e-9);
    }

    void paymentDecidesLabelAndLotteryCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("lotterySent");
        QTest::addColumn<QString>("lotteryAfter");
        QTest::newRow("ticket") << "TR" << false << "TR"
                                << ""
                                << "";
        QTest::newRow("card") << "PE" << false << "Elettronico"
                              << "AB12CD34"
                              << "";
        QTest::newRow("card refused") << "PE" << true << ""
                                      << "AB12CD34"
                                      << "AB12CD34";
        QTest::newRow("cash refused") << "PC" << true << ""
                                      << ""
                                      << "";
    }
    void paymentDecidesLabelAndLotteryCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, refused);
        QFETCH(QString, label);
        QFETCH(QString, lotterySent);
        QFETCH(QString, lotteryAfter);
        Shop shop;
        shop.portal.sim().faults().refuseDocument = refused;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {code};
        shop.sale().cart().setLotteryCode(QStringLiteral("AB12CD34"));
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(s(shop.submitted()[0]["documentoCommerciale"]["cfCessionarioCommittente"]), lotterySent);
        QCOMPARE(shop.sale().cart().lotteryCode(), lotteryAfter);
        const auto payments = shop.details("daily_payment_details");
        if (refused) {
            QVERIFY(payments.empty());
        } else {
            QCOMPARE(payments.size(), 1u);
            QVERIFY(qAbs(payments[label.toStdString()].get<double>() - 4.50) < 1e-9);
        }
    }

    // Refused: queued with the items' VAT codes and a temporary printout,
    // cart emptied, red message. "Invia tutti" later certifies it with those
    // codes, prints it, records it and empties the queue.
    void refusedSaleIsQueuedThenSent()
    {
        Shop shop;
        shop.portal.sim().faults().refuseDocument = true;
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        shop.ui.payments = {QStringLiteral("PE")};
        run(shop.sale().checkout().checkout(false));

        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.ui.messages,
            QStringList({QStringLiteral("Scontrino salvato localmente"),
                QStringLiteral("!Exception: Errore invio scontrino: scontrino salvato localmente, verra' inviato al "
                               "server quando la connessione sara' disponibile.")}));
        const QStringList stored = shop.prefs().getStringList(QStringLiteral("unsent_receipts")).value();
        QCOMPARE(stored.size(), 1);
        const Json entry = Json::parse(stored[0].toStdString());
        QCOMPARE(s(entry["cartItems"]), s(Json::parse(R"([{"name":"Caffè","prices":[1.2,1.2]}])")));
        QCOMPARE(s(entry["paymentMethod"]), QStringLiteral("Elettronico"));
        QCOMPARE(s(entry["vatCodes"]), s(Json::parse(R"({"Caffè":"10%"})")));
        QTRY_COMPARE(shop.printer.jobs().size(), 1); // the temporary document

        // A catalogue change after queuing does not change what is certified.
        shop.catalogue().modifyItem(
            QStringLiteral("Bar"), QStringLiteral("Caffè"), QStringLiteral("Caffè"), 1.20, QStringLiteral("22%"), 0);
        shop.portal.sim().faults().refuseDocument = false;
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());

        const auto docs = shop.submitted();
        QCOMPARE(docs.size(), 2);
        const Json& dc = docs[1]["documentoCommerciale"];
        QCOMPARE(s(dc["elementiContabili"][0]["aliquotaIVA"]), QStringLiteral("10"));
        QCOMPARE(s(dc["vendita"][1]["importo"]), QStringLiteral("2.40"));
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.prefs().getStringList(QStringLiteral("unsent_receipts")), QStringList());
        QVERIFY(qAbs(shop.details("daily_payment_details")["Elettronico"].get<double>() - 2.40) < 1e-9);
        QTRY_COMPARE(shop.printer.jobs().size(), 2);
    }

    void firstOfTwoRefusedStaysQueued()
    {
        Shop shop;
        for (const char* method : {"Contanti", "Ticket"}) {
            shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
            shop.sale().checkout().storeUnsentReceipt(QString::fromLatin1(method));
            shop.sale().cart().clearCart();
        }
        shop.portal.sim().faults().refuseDocument = true;
        onNthRequest(shop.portal.sim(), "POST", documentsPath, 1,
            [&] { QTimer::singleShot(0, [&] { shop.portal.sim().faults().refuseDocument = false; }); });
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());

        QCOMPARE(shop.ui.messages,
            QStringList({QStringLiteral("!Errore! Exception: Errore durante l'invio. "),
                QStringLiteral("Scontrino inviato con successo!")}));
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().receipts()[0].paymentMethod, QStringLiteral("Contanti"));
        // The ticket sale went as "TR".
        QCOMPARE(s(shop.submitted()[1]["documentoCommerciale"]["vendita"][2]["importo"]), QStringLiteral("4.50"));
        QVERIFY(qAbs(shop.details("daily_payment_details")["TR"].get<double>() - 4.50) < 1e-9);
    }

    // Accepted, then the fetch fails: the cart and the queue entry are gone,
    // the takings have the sale from the lines we sent, and the user is told
    // that only the printout is missing.
    void acceptedButNotFetchedStillCounts()
    {
        Shop shop;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().checkout().storeUnsentReceipt(QStringLiteral("Contanti"));
        shop.sale().cart().clearCart();
        onNthRequest(shop.portal.sim(), "POST", documentsPath, 1,
            [&] { QTimer::singleShot(0, [&] { shop.portal.sim().faults().serviceStatus = 500; }); });
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());

        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        // Certified and recorded: a warning, not an error, and the sale waits to be reprinted.
        QCOMPARE(shop.ui.messages,
            QStringList{QStringLiteral("Scontrino certificato e registrato negli incassi, ma non stampato: "
                                       "ristampalo da \"Scontrini non inviati\"")});
        QCOMPARE(shop.sale().checkout().toReprint().size(), 1);
        QVERIFY(qAbs(shop.details("daily_payment_details")["Contanti"].get<double>() - 4.50) < 1e-9);
        QVERIFY(!SaleJournal(shop.prefs()).current());

        // Sending again has nothing to send.
        run(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.submitted().size(), 1);
    }

    // The disk fills up just as the portal accepts a sale (a real 512 KiB
    // tmpfs, filled when the document is posted): the certified sale stays
    // in memory, no new sale starts, and once space is freed the retry
    // records it exactly once.
    void diskFullAtAcceptanceIsRecordedOnceLater()
    {
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("prefs.sqlite"));
        PreferenceStore store(file);
        Shop shop(&store);
        shop.catalogue().updateStock(QStringLiteral("Panino"), 5);
        bool filled = false;
        onNthRequest(shop.portal.sim(), "POST", documentsPath, 1, [&] { filled = disk.fill(); });
        QSignalSpy unrecorded(&shop.sale().checkout(), &CheckoutService::unrecordedChanged);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));

        QVERIFY(filled);
        QCOMPARE(shop.portal.sim().documents().size(), 1);
        QCOMPARE(shop.sale().checkout().unrecordedCount(), 1);
        QCOMPARE(unrecorded.count(), 1);
        QVERIFY2(shop.ui.messages.last().startsWith(
                     QStringLiteral("!Exception: Scontrino certificato ma non registrato negli incassi")),
            qPrintable(shop.ui.messages.join('\n')));
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QVERIFY(!DamageTools::prefRows(file).contains(QStringLiteral("daily_payment_details")));

        // No new sale while the certified one is not recorded.
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        QVERIFY(shop.ui.messages.last().startsWith(QStringLiteral("!Prima di una nuova vendita")));

        // Space again: the periodic retry records it, with its stock.
        QVERIFY(disk.free());
        QTRY_COMPARE_WITH_TIMEOUT(shop.sale().checkout().unrecordedCount(), 0, 4 * CheckoutService::RetryIntervalMs);
        QCOMPARE(unrecorded.count(), 2);
        QVERIFY(shop.sale().checkout().recordUnrecorded()); // nothing left: not recorded twice
        const auto rows = DamageTools::prefRows(file);
        QCOMPARE(rows.value(QStringLiteral("daily_payment_details")), QStringLiteral(R"(string|{"Contanti":4.5})"));
        QCOMPARE(rows.value(QStringLiteral("stockList")), QStringLiteral(R"(string|{"Panino":4})"));
        QVERIFY(!rows.contains(QStringLiteral("sale_in_flight")));
        // It was printed when it was accepted: nothing waits to be reprinted.
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QCOMPARE(shop.sale().checkout().toReprint(), QStringList());

        // And the next sale goes as usual.
        run(shop.sale().checkout().checkout(false));
        QCOMPARE(shop.portal.sim().documents().size(), 2);
        QVERIFY(
            qAbs(Json::parse(store.getString(QStringLiteral("daily_payment_details")).value().toStdString())["Contanti"]
                     .get<double>()
                - 5.70)
            < 1e-9);
    }

    // Accepted and recorded, but the document cannot be fetched back: a
    // warning (not an error) says only the printout is missing, the idtrx
    // waits in the list to reprint, and the reprint prints it once the
    // portal gives it back.
    void unprintedSaleCanBeReprinted()
    {
        Shop shop;
        shop.portal.sim().faults().forgetDocuments = true;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PE")};
        QSignalSpy listed(&shop.sale().checkout(), &CheckoutService::toReprintChanged);
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.portal.sim().documents().size(), 1);
        QCOMPARE(shop.ui.messages,
            QStringList({QStringLiteral("Scontrino inviato con successo!"),
                QStringLiteral("Scontrino certificato e registrato negli incassi, ma non stampato: ristampalo da "
                               "\"Scontrini non inviati\"")}));
        QVERIFY(qAbs(shop.details("daily_payment_details")["Elettronico"].get<double>() - 4.50) < 1e-9);
        const QStringList toReprint = shop.sale().checkout().toReprint();
        QCOMPARE(toReprint.size(), 1);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(shop.prefs().getStringList(QStringLiteral("scontrini_da_ristampare")), toReprint);
        QVERIFY(!toReprint[0].isEmpty());

        // Still forgotten: the reprint says so and keeps it listed.
        shop.ui.messages.clear();
        run(shop.sale().checkout().reprint(toReprint[0]));
        QCOMPARE(shop.ui.messages,
            QStringList{
                QStringLiteral("!Ristampa non riuscita: Exception: Scontrino non ancora disponibile sul portale")});
        QCOMPARE(shop.sale().checkout().toReprint(), toReprint);

        shop.portal.sim().faults().forgetDocuments = false;
        shop.ui.messages.clear();
        run(shop.sale().checkout().reprint(toReprint[0]));
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino ristampato")});
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QVERIFY2(shop.printedLines(0).contains(QStringLiteral("importo pagato: 4.50 EUR")),
            qPrintable(shop.printedLines(0).join('\n')));
        QVERIFY(shop.sale().checkout().toReprint().isEmpty());
        // The reprint certifies nothing and records nothing.
        QCOMPARE(shop.portal.sim().documents().size(), 1);
        QVERIFY(qAbs(shop.details("daily_payment_details")["Elettronico"].get<double>() - 4.50) < 1e-9);
    }

    // The portal cannot be reached at all: nothing was sent, so the sale is
    // queued as a refused one would be, and goes later.
    void unreachablePortalQueuesTheSale_data()
    {
        QTest::addColumn<bool>("speaksTls");
        QTest::newRow("connection refused") << false;
        QTest::newRow("TLS handshake failed") << true;
    }

    void unreachablePortalQueuesTheSale()
    {
        QFETCH(bool, speaksTls);
        Shop shop;
        // A port where nothing listens, or a peer that answers in plain text.
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        const quint16 port = peer.serverPort();
        if (speaksTls)
            connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
                while (QTcpSocket* socket = peer.nextPendingConnection())
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            });
        else
            peer.close();
        const QByteArray host = qgetenv("LIRENZA_PORTAL_HOST");
        qputenv("LIRENZA_PORTAL_HOST", "127.0.0.1:" + QByteArray::number(port));

        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.ui.messages,
            QStringList({QStringLiteral("Scontrino salvato localmente"),
                QStringLiteral("!Portale non raggiungibile: scontrino salvato, verrà inviato più tardi")}));
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().receipts()[0].paymentMethod, QStringLiteral("Contanti"));
        QVERIFY(!SaleJournal(shop.prefs()).current());
        QTRY_COMPARE(shop.printer.jobs().size(), 1); // the temporary document

        // Back online: the walk certifies it once.
        qputenv("LIRENZA_PORTAL_HOST", host);
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QVERIFY(qAbs(shop.details("daily_payment_details")["Contanti"].get<double>() - 4.50) < 1e-9);
    }

    void sendFailureKeepsCart()
    {
        Shop shop;
        shop.portal.sim().faults().refuseLogin = true;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        QSignalSpy paid(&shop.sale().checkout(), &CheckoutService::salePaid);
        run(shop.sale().checkout().checkout(false));
        QCOMPARE(paid.size(), 0); // not paid: the sale is still in the cart
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.ui.messages.size(), 1);
        QVERIFY(shop.ui.messages[0].startsWith(QStringLiteral("!Exception: Exception: Exception: ")));
        QVERIFY(!SaleJournal(shop.prefs()).current());

        shop.ui.messages.clear();
        run(shop.sale().checkout().checkout(false)); // dialog dismissed
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Nessun metodo di pagamento selezionato")});
        QCOMPARE(shop.sale().cart().totalItems(), 1);
    }

    // Credentials missing or blank: the sale says so before anything goes to
    // the portal; nothing is queued, the cart stays.
    void missingCredentialsAreNamedBeforeThePortal_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // null: the key is removed
        QTest::newRow("no fiscal code") << "codiceFiscale" << QString();
        QTest::newRow("blank password") << "password"
                                        << "  ";
        QTest::newRow("no PIN") << "codicePin" << QString();
    }
    void missingCredentialsAreNamedBeforeThePortal()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Shop shop;
        shop.portal.storeSecret(key, value);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.ui.messages,
            QStringList{QStringLiteral("!Credenziali del portale mancanti: inserirle in Profilo \u2192 Credenziali")});
        QVERIFY(shop.portal.sim().requests().isEmpty());
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.ui.focusCount, 1);

        // Entered: the same cart goes.
        shop.portal.storeValidCredentials();
        shop.ui.messages.clear();
        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QCOMPARE(shop.submitted().size(), 1);
    }

    // No receipt printer chosen yet (never saved, or a network printer with
    // no address): the sale is certified and recorded, nothing is sent to a
    // printer, the sale waits for its reprint and the screen says why in red.
    void unconfiguredPrinterKeepsTheSaleForReprint_data()
    {
        QTest::addColumn<QString>("port"); // null: never saved
        QTest::addColumn<QString>("address");
        QTest::newRow("never chosen") << QString() << "127.0.0.1";
        QTest::newRow("network without address") << "WiFi"
                                                 << " ";
    }
    void unconfiguredPrinterKeepsTheSaleForReprint()
    {
        QFETCH(QString, port);
        QFETCH(QString, address);
        Shop shop;
        auto& prefs = shop.prefs();
        if (port.isNull())
            prefs.remove(QStringLiteral("printerPort"));
        else
            prefs.setString(QStringLiteral("printerPort"), port);
        prefs.setString(QStringLiteral("printer_ip"), address);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PE")};
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.portal.sim().documents().size(), 1);
        QCOMPARE(shop.ui.messages,
            QStringList({QStringLiteral("Scontrino inviato con successo!"),
                QStringLiteral("!Stampante scontrini non configurata: scontrino certificato e registrato, ma non "
                               "stampato. Configurala in Profilo \u2192 Configura Stampa, poi ristampalo da "
                               "\"Scontrini non inviati\"")}));
        QVERIFY(qAbs(shop.details("daily_payment_details")["Elettronico"].get<double>() - 4.50) < 1e-9);
        QCOMPARE(shop.sale().checkout().toReprint(), QStringList{shop.portal.sim().documents().at(0).idtrx});
        QVERIFY(shop.sale().cart().bucket().isEmpty());

        // Once set up, the reprint prints it.
        prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        run(shop.sale().checkout().reprint(shop.sale().checkout().toReprint().at(0)));
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        QVERIFY(shop.sale().checkout().toReprint().isEmpty());
    }

    // A second press while the first checkout runs sends nothing more.
    void secondPressIsIgnored()
    {
        Shop shop;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC"), QStringLiteral("PC")};
        auto first = shop.sale().checkout().checkout(false);
        QVERIFY(shop.sale().checkout().busy());
        run(shop.sale().checkout().checkout(false));
        // The next customer's item, scanned while the sale is on its way.
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        run(std::move(first));
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(s(shop.submitted()[0]["documentoCommerciale"]["ammontareComplessivo"]), QStringLiteral("4.50000000"));
        QVERIFY(!shop.sale().checkout().busy());
        QCOMPARE(shop.sale().cart().bucket().size(), 1);
        QCOMPARE(shop.sale().cart().bucket()[0].name, QStringLiteral("Caffè"));
    }

    void savedCartWaitsInTheQueue()
    {
        Shop shop;
        shop.sale().cart().addItem(QStringLiteral("Acqua minerale"), 1.0);
        shop.sale().cart().addItem(QStringLiteral("Acqua minerale"), 1.0);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {std::nullopt, QStringLiteral("PC")};
        run(shop.sale().checkout().saveCart());
        QCOMPARE(shop.sale().cart().totalItems(), 3); // dismissed: nothing queued
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        run(shop.sale().checkout().saveCart());
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().receipts()[0].total(), 6.5);
        QVERIFY(shop.submitted().isEmpty());
        QTRY_COMPARE(shop.printer.jobs().size(), 1);

        // Restored into a cart that already has one unit: one line of three.
        shop.sale().cart().addItem(QStringLiteral("Acqua minerale"), 1.0);
        shop.sale().checkout().restoreReceiptToCart(shop.sale().unsentQueue().receipts()[0]);
        QCOMPARE(shop.sale().cart().bucket().size(), 2);
        QCOMPARE(shop.sale().cart().bucket()[0].prices, QList<double>({1.0, 1.0, 1.0}));
    }

    // Either sale screen gives the customer a paper: the receipt once the
    // portal accepted, the temporary document when the sale is queued.
    void bothScreensPrint_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("salva");
        QTest::addColumn<QString>("heading");
        for (const bool narrow : {false, true}) {
            const char* screen = narrow ? "narrow" : "wide";
            QTest::addRow("%s receipt", screen) << narrow << false << false << "STAMPA di RIEPILOGO";
            QTest::addRow("%s refused", screen) << narrow << true << false << "DOCUMENTO GESTIONALE";
        }
        QTest::newRow("salva") << true << false << true << "DOCUMENTO GESTIONALE";
    }
    void bothScreensPrint()
    {
        QFETCH(bool, narrow);
        QFETCH(bool, refused);
        QFETCH(bool, salva);
        QFETCH(QString, heading);
        Shop shop;
        shop.portal.sim().faults().refuseDocument = refused;
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PC")};
        const SaleScreen screen = narrow ? SaleScreen::Narrow : SaleScreen::Wide;
        run(salva ? shop.sale().checkout().saveCart() : shop.sale().checkout().checkout(false, screen));

        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QTRY_COMPARE(shop.printer.jobs().size(), 1);
        const QStringList lines = shop.printedLines(0);
        QVERIFY2(lines.contains(heading), qPrintable(lines.join('\n')));
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains("Panino"); }),
            qPrintable(lines.join('\n')));
        // Nothing is left to reprint: the paper went out.
        QCOMPARE(shop.sale().checkout().toReprint(), QStringList());
    }

    void rtSale_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("paymentLine");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("edit cash") << "edit"
                                   << "1T"
                                   << "1T"
                                   << "Contanti" << QStringList{"Scontrino inviato!"};
        QTest::newRow("edit card") << "edit"
                                   << "2T"
                                   << "2T"
                                   << "Elettronico" << QStringList{"Scontrino inviato!"};
        QTest::newRow("epson card") << "epson"
                                    << "3T"
                                    << "3T"
                                    << "Elettronico" << QStringList{};
        QTest::newRow("epson dismissed") << "epson"
                                         << ""
                                         << "k"
                                         << "" << QStringList{};
        QTest::newRow("edit dismissed") << "edit"
                                        << ""
                                        << ""
                                        << "" << QStringList{};
    }
    void rtSale()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QString, paymentLine);
        QFETCH(QString, label);
        QFETCH(QStringList, messages);
        Shop shop;
        auto& prefs = shop.prefs();
        prefs.setBool(QStringLiteral("usaRT"), true);
        prefs.setString(QStringLiteral("selected_rt_printer"), kind);
        shop.catalogue().updateStock(QStringLiteral("Panino"), 2);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 3.50);
        shop.ui.rtPayments = {answer.isEmpty() ? std::nullopt : std::optional<QString>(answer)};
        QSignalSpy paid(&shop.sale().checkout(), &CheckoutService::salePaid);
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.ui.rtRequests, QStringList{kind + QStringLiteral(" 12.50")});
        QCOMPARE(paid.size(), label.isEmpty() ? 0 : 1);
        if (!label.isEmpty()) {
            QVERIFY(qAbs(paid[0][0].toDouble() - 12.50) < 1e-9);
            QCOMPARE(paid[0][1].toString(), answer);
        }
        QTRY_COMPARE(shop.rt.sales().size(), 1);
        QStringList expected{QStringLiteral("\"Panino\"2*450H1R"), QStringLiteral("\"Caffè\"1*350H2R")};
        if (!paymentLine.isEmpty())
            expected << paymentLine;
        QCOMPARE(shop.rt.sales()[0], expected);
        // "epson" is asked its status once the payment line is out.
        QCOMPARE(shop.rt.commands(),
            kind == QLatin1String("epson") && !answer.isEmpty() ? QStringList{QStringLiteral("1074")} : QStringList{});
        QCOMPARE(s(shop.stock()["Panino"]), QStringLiteral("0")); // decremented even without a payment
        QCOMPARE(shop.ui.messages, messages);
        QVERIFY(shop.submitted().isEmpty());
        const auto payments = shop.details("daily_payment_details");
        if (label.isEmpty()) {
            QVERIFY(payments.empty());
            QCOMPARE(shop.sale().cart().totalItems(), 3);
        } else {
            QVERIFY(qAbs(payments[label.toStdString()].get<double>() - 12.50) < 1e-9);
            QVERIFY(shop.sale().cart().bucket().isEmpty());
            QCOMPARE(prefs.getStringList(QStringLiteral("dailySales")).value_or(QStringList()).size(), 2);
        }
    }

    // A free amount carries the VAT code it was typed at into the document,
    // the takings, the queue and the RT department; never 0 % without a nature.
    void freeAmountKeepsItsVatCode_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("portal") << "portal";
        QTest::newRow("queued then sent") << "queue";
        QTest::newRow("rt") << "rt";
    }
    void freeAmountKeepsItsVatCode()
    {
        QFETCH(QString, route);
        Shop shop;
        auto& prefs = shop.prefs();
        const QString ten = freeAmountLineName(QStringLiteral("Personalizzato"), QStringLiteral("10%"));
        const QString exempt = freeAmountLineName(QStringLiteral("Personalizzato"), QStringLiteral("N4 Esenti"));
        QCOMPARE(ten, QStringLiteral("Personalizzato 10%"));
        QCOMPARE(exempt, QStringLiteral("Personalizzato N4"));
        shop.sale().cart().addItem(ten, 3.30, QStringLiteral("10%"));
        shop.sale().cart().addItem(exempt, 2.00, QStringLiteral("N4 Esenti"));
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        if (route == QLatin1String("rt")) {
            prefs.setBool(QStringLiteral("usaRT"), true);
            prefs.setString(QStringLiteral("selected_rt_printer"), QStringLiteral("edit"));
            shop.ui.rtPayments = {QStringLiteral("1T")};
            run(shop.sale().checkout().checkout(false));
            QTRY_COMPARE(shop.rt.sales().size(), 1);
            // Departments: 10% is 2, N4 is 8, 22% is 1.
            QCOMPARE(shop.rt.sales()[0].mid(0, 3),
                QStringList({QStringLiteral("\"Personalizzato 10%\"1*330H2R"),
                    QStringLiteral("\"Personalizzato N4\"1*200H8R"), QStringLiteral("\"Panino\"1*450H1R")}));
        } else {
            if (route == QLatin1String("queue")) {
                shop.portal.sim().faults().refuseDocument = true;
                shop.ui.payments = {QStringLiteral("PC")};
                run(shop.sale().checkout().checkout(false));
                const Json entry = Json::parse(shop.storedQueue().value(0).toStdString());
                QCOMPARE(s(entry["vatCodes"]),
                    s(Json::parse(R"({"Personalizzato 10%":"10%","Personalizzato N4":"N4 Esenti","Panino":"22%"})")));
                // Put back into the cart and queued again, the lines keep their codes.
                shop.sale().checkout().restoreReceiptToCart(shop.sale().unsentQueue().receipts()[0]);
                QCOMPARE(shop.sale().cart().bucket()[0].vatCode, QStringLiteral("10%"));
                shop.sale().cart().clearCart();
                shop.portal.sim().faults().refuseDocument = false;
                run(shop.sale().checkout().sendAllReceipts());
                QCOMPARE(shop.sale().unsentQueue().size(), 0);
            } else {
                shop.ui.payments = {QStringLiteral("PC")};
                run(shop.sale().checkout().checkout(false));
            }
            const auto docs = shop.submitted();
            QCOMPARE(docs.size(), route == QLatin1String("queue") ? 2 : 1);
            const Json& lines = docs.last()["documentoCommerciale"]["elementiContabili"];
            QCOMPARE(s(lines[0]["descrizioneProdotto"]), ten);
            QCOMPARE(s(lines[0]["aliquotaIVA"]), QStringLiteral("10"));
            QCOMPARE(s(lines[0]["importoIVA"]), QStringLiteral("0.30000000"));
            QCOMPARE(s(lines[1]["aliquotaIVA"]), QStringLiteral("N4"));
            QCOMPARE(s(lines[2]["aliquotaIVA"]), QStringLiteral("22"));
            QTRY_COMPARE(shop.printer.jobs().size(), route == QLatin1String("queue") ? 2 : 1);
            QVERIFY(shop.printedLines(int(shop.printer.jobs().size()) - 1)
                        .contains(QStringLiteral("di cui IVA: 1.11 EUR")));
        }
        const auto vat = shop.details("daily_vat_details");
        QVERIFY2(qAbs(vat.value("10%", 0.0) - 3.30) < 1e-9, vat.dump().c_str());
        QVERIFY2(qAbs(vat.value("22%", 0.0) - 4.50) < 1e-9, vat.dump().c_str());
        QVERIFY2(!vat.contains("0%"), vat.dump().c_str());
    }

    // The custom-price item sold at two prices in one cart line: the printer
    // certifies, and the ledger records, what the customer pays.
    void rtMixedPricesCountAtWhatWasPaid()
    {
        Shop shop;
        auto& prefs = shop.prefs();
        prefs.setBool(QStringLiteral("usaRT"), true);
        prefs.setString(QStringLiteral("selected_rt_printer"), QStringLiteral("edit"));
        shop.sale().cart().addItem(QStringLiteral("Personalizzato"), 1.50);
        shop.sale().cart().addItem(QStringLiteral("Personalizzato"), 2.00);
        QCOMPARE(shop.sale().cart().bucket().size(), 1); // one cart line
        shop.ui.rtPayments = {QStringLiteral("1T")};
        run(shop.sale().checkout().checkout(false));

        QTRY_COMPARE(shop.rt.sales().size(), 1);
        const QStringList lines = shop.rt.sales()[0];
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QStringLiteral("\"Personalizzato\"1*150H")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("\"Personalizzato\"1*200H")), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("1T"));
        // The printer's total: count x cents of every item line.
        qint64 cents = 0;
        static const QRegularExpression item(QStringLiteral("^\".*\"(\\d+)\\*(\\d+)H"));
        for (const QString& line : lines)
            if (const auto m = item.match(line); m.hasMatch())
                cents += m.captured(1).toLongLong() * m.captured(2).toLongLong();
        QCOMPARE(cents, 350);
        QCOMPARE(shop.ui.rtRequests, QStringList{QStringLiteral("edit 3.50")});
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(3.5));
        QCOMPARE(prefs.getStringList(QStringLiteral("dailySales")).value_or(QStringList()).size(), 2);
    }

    void rtFailuresAreSilent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refuse");
        QTest::newRow("no address") << "epson"
                                    << "" << false;
        QTest::newRow("host name") << "edit"
                                   << "localhost" << false;
        QTest::newRow("unknown kind") << "custom"
                                      << "127.0.0.1" << false;
    }
    void rtFailuresAreSilent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(bool, refuse);
        Shop shop;
        auto& prefs = shop.prefs();
        prefs.setBool(QStringLiteral("usaRT"), true);
        prefs.setString(QStringLiteral("selected_rt_printer"), kind);
        prefs.setString(QStringLiteral("rtIpAddress"), address);
        if (refuse)
            shop.rt.setMode(RtPrinterSimulator::Mode::Refuse);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.rtPayments = {QStringLiteral("1T")};
        run(shop.sale().checkout().checkout(false));
        QVERIFY(shop.ui.rtRequests.isEmpty());
        QVERIFY(shop.ui.messages.isEmpty());
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        QCOMPARE(shop.ui.focusCount, 1);
        QVERIFY(shop.details("daily_payment_details").empty());
        // Nothing reached the printer: nothing to ask about.
        QVERIFY(shop.sale().checkout().rtSaleToVerify().isEmpty());
        QVERIFY(!prefs.getString(RtSaleJournal::key));
    }

    // A sale that stops at the printer before its payment line: nothing
    // printed, nothing recorded, the cart as it was, and the cashier told so
    // in red; the next attempt prints it.
    void rtSaleNotPrintedIsShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("behaviour"); // -1: the printer refuses the connection
        QTest::addColumn<QString>("reason");
        using B = HostileTcpPeer::Behaviour;
        QTest::newRow("edit, reads 10 bytes and resets")
            << "edit" << int(B::ReadsThenResets) << "connessione interrotta";
        QTest::newRow("edit, garbage") << "edit" << int(B::AnswersGarbage) << "connessione interrotta";
        QTest::newRow("epson, garbage") << "epson" << int(B::AnswersGarbage) << "connessione interrotta";
        QTest::newRow("edit, refused") << "edit" << -1 << "stampante non raggiungibile";
    }
    void rtSaleNotPrintedIsShown()
    {
        QFETCH(QString, kind);
        QFETCH(int, behaviour);
        QFETCH(QString, reason);
        Shop shop;
        shop.sale().rtSettings().setUseRt(true);
        shop.sale().rtSettings().setKind(kind);
        std::unique_ptr<HostileTcpPeer> peer;
        if (behaviour >= 0) {
            peer = std::make_unique<HostileTcpPeer>(static_cast<HostileTcpPeer::Behaviour>(behaviour));
            qputenv(kind == QLatin1String("edit") ? "LIRENZA_RT_EDIT_PORT" : "LIRENZA_RT_EPSON_PORT",
                QByteArray::number(peer->port()));
        } else {
            shop.rt.setMode(RtPrinterSimulator::Mode::Refuse);
        }
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        if (peer) // the printer has taken (and dropped) the first line by the time the payment is chosen
            shop.ui.whileChoosingRt = [&peer] { QTRY_VERIFY(!peer->received().isEmpty()); };
        shop.ui.rtPayments = {QStringLiteral("1T"), QStringLiteral("1T")};
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.ui.messages,
            QStringList{QStringLiteral("!Stampante RT: vendita non stampata (%1). Il carrello è intatto: riprovare.")
                            .arg(reason)});
        QCOMPARE(shop.sale().cart().totalItems(), 2);
        QVERIFY(shop.details("daily_payment_details").empty());
        QVERIFY(shop.sale().checkout().rtSaleToVerify().isEmpty());
        QVERIFY(!shop.prefs().getString(RtSaleJournal::key));
        QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("Vendita sulla stampante RT non riuscita: ")));

        // The printer back: the same cart is printed and recorded once.
        shop.rt.setMode(RtPrinterSimulator::Mode::Normal);
        shop.ui.whileChoosingRt = nullptr;
        qputenv("LIRENZA_RT_EDIT_PORT", QByteArray::number(shop.rt.port()));
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(shop.rt.port()));
        run(shop.sale().checkout().checkout(false));
        QTRY_COMPARE(shop.rt.sales().size(), 1);
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.takings("Contanti"), 5.70);
    }

    // On "epson" the printer is asked its status after the payment line:
    // without an answer that checks and shows it in service, the sale may or
    // may not be on the paper, so it is asked about and never counted by itself.
    void rtEpsonSaleWithoutStatusIsAskedAbout_data()
    {
        QTest::addColumn<int>("behaviour"); // -1: the simulator, with the status below
        QTest::addColumn<QString>("status");
        using B = HostileTcpPeer::Behaviour;
        QTest::newRow("never reads") << int(B::NeverReads) << "";
        QTest::newRow("closes late") << int(B::ClosesLate) << "";
        QTest::newRow("damaged status answer") << -1 << "corrupt";
        QTest::newRow("silent status") << -1 << "silent";
        QTest::newRow("out of service") << -1 << "2000";
    }
    void rtEpsonSaleWithoutStatusIsAskedAbout()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, status);
        Shop shop;
        shop.context().rtSettings().setEpsonTimeouts({5s, 300ms});
        shop.sale().rtSettings().setUseRt(true);
        shop.sale().rtSettings().setKind(QStringLiteral("epson"));
        std::unique_ptr<HostileTcpPeer> peer;
        if (behaviour >= 0) {
            peer = std::make_unique<HostileTcpPeer>(static_cast<HostileTcpPeer::Behaviour>(behaviour));
            qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(peer->port()));
        } else if (status == QLatin1String("corrupt")) {
            shop.rt.setCorruptAnswers({QStringLiteral("1074")});
        } else if (status == QLatin1String("silent")) {
            shop.rt.setSilentCommands({QStringLiteral("1074")});
        } else {
            shop.rt.setStatus(status);
        }
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.rtPayments = {QStringLiteral("3T")};
        run(shop.sale().checkout().checkout(false));

        const QString question = shop.sale().checkout().rtSaleToVerify();
        QVERIFY2(question.startsWith(QStringLiteral("Verificare sulla stampante RT se lo scontrino di €4.50")),
            qPrintable(question));
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("!Nessuna conferma dalla stampante RT. ") + question});
        QVERIFY(shop.details("daily_payment_details").empty());
        QCOMPARE(shop.sale().cart().totalItems(), 1);
        const auto entry = RtSaleJournal(shop.prefs()).current();
        QVERIFY(entry);
        QCOMPARE(entry->stage, QStringLiteral("uncertain"));
        QCOMPARE(entry->payment, QStringLiteral("3T"));
        if (behaviour < 0)
            QCOMPARE(shop.rt.commands(), QStringList{QStringLiteral("1074")});
    }

    // The printer goes away while the payment is chosen: the payment line's
    // write fails after the app committed to it, so the receipt may be on the
    // paper; it is neither recorded nor printed again until the user has looked.
    void rtUnacknowledgedSaleIsAskedAbout_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::newRow("Stampato") << true;
        QTest::newRow("Non stampato") << false;
    }
    void rtUnacknowledgedSaleIsAskedAbout()
    {
        QFETCH(bool, printed);
        Shop shop;
        auto& prefs = shop.prefs();
        prefs.setBool(QStringLiteral("usaRT"), true);
        prefs.setString(QStringLiteral("selected_rt_printer"), QStringLiteral("epson"));
        shop.catalogue().updateStock(QStringLiteral("Panino"), 5);
        shop.ui.whileChoosingRt = [&shop] { shop.rt.resetOpenConnections(); };
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 3.50);
        shop.ui.rtPayments = {QStringLiteral("1T")};
        const QTime started = QTime::currentTime();
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(shop.ui.rtRequests.size(), 1);
        // Whatever the printer kept of the cut connection, no receipt is added
        // to it from here on unless the sale is rung again.
        const auto papers = shop.rt.sales().size();
        const QString question = shop.sale().checkout().rtSaleToVerify();
        // The minute the sale started (the run may cross into the next one).
        static const QRegularExpression asked(
            QStringLiteral("^Verificare sulla stampante RT se lo scontrino di €12\\.50 delle (\\d\\d:\\d\\d) è stato "
                           "stampato\\.$"));
        const auto match = asked.match(question);
        QVERIFY2(match.hasMatch(), qPrintable(question));
        QVERIFY2(match.captured(1) == started.toString(QStringLiteral("HH:mm"))
                || match.captured(1) == QTime::currentTime().toString(QStringLiteral("HH:mm")),
            qPrintable(question));
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("!Nessuna conferma dalla stampante RT. ") + question});
        QVERIFY(shop.details("daily_payment_details").empty());
        QCOMPARE(shop.sale().cart().totalItems(), 3);
        QCOMPARE(s(shop.stock()["Panino"]), QStringLiteral("5"));
        const auto entry = RtSaleJournal(prefs).current();
        QVERIFY(entry);
        QCOMPARE(entry->stage, QStringLiteral("uncertain"));
        QCOMPARE(entry->payment, QStringLiteral("1T"));

        // "Scontrino" again before the answer prints nothing.
        shop.ui.whileChoosingRt = nullptr;
        const int connections = shop.rt.connections();
        run(shop.sale().checkout().checkout(false));
        QCOMPARE(shop.rt.connections(), connections);
        QCOMPARE(shop.ui.messages.last(), QStringLiteral("!") + question);

        QSignalSpy changed(&shop.sale().checkout(), &CheckoutService::rtSaleToVerifyChanged);
        shop.sale().checkout().answerRtSaleToVerify(printed);
        shop.sale().checkout().answerRtSaleToVerify(printed); // a second tap records nothing more
        QCOMPARE(changed.size(), 1);
        QVERIFY(shop.sale().checkout().rtSaleToVerify().isEmpty());
        QVERIFY(!prefs.getString(RtSaleJournal::key));
        if (printed) {
            QVERIFY(qAbs(shop.takings("Contanti") - 12.50) < 1e-9);
            QCOMPARE(prefs.getStringList(QStringLiteral("dailySales")).value_or(QStringList()).size(), 2);
            QCOMPARE(s(shop.stock()["Panino"]), QStringLiteral("3"));
            QVERIFY(shop.sale().cart().bucket().isEmpty());
            QCOMPARE(shop.rt.sales().size(), papers);
            return;
        }
        // Not printed: nothing recorded, the cart is there to ring again,
        // and that sale is printed and recorded once.
        QVERIFY(shop.details("daily_payment_details").empty());
        QCOMPARE(shop.sale().cart().totalItems(), 3);
        shop.ui.rtPayments = {QStringLiteral("1T")};
        run(shop.sale().checkout().checkout(false));
        QTRY_COMPARE(shop.rt.sales().size(), papers + 1);
        QCOMPARE(shop.rt.sales().last().last(), QStringLiteral("1T"));
        QVERIFY(qAbs(shop.takings("Contanti") - 12.50) < 1e-9);
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QVERIFY(!prefs.getString(RtSaleJournal::key));
    }

    // An RT sale left behind by a crash, found by the next start: cut short
    // before its payment line it is dropped; after, it is asked about, and
    // "Stampato" records it once, whatever the restarts.
    void rtSaleLeftBehindIsResolvedAtStart_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("asked");
        QTest::newRow("before the payment") << "sending" << false;
        QTest::newRow("payment line going out") << "paying" << true;
        QTest::newRow("already uncertain") << "uncertain" << true;
    }
    void rtSaleLeftBehindIsResolvedAtStart()
    {
        QFETCH(QString, stage);
        QFETCH(bool, asked);
        Shop shop;
        auto& prefs = shop.prefs();
        shop.catalogue().updateStock(QStringLiteral("Panino"), 5);
        RtSaleJournal::Entry entry;
        entry.stage = stage;
        entry.kind = QStringLiteral("edit");
        entry.total = 6.90;
        entry.startedAt = QDateTime(QDate(2025, 3, 5), QTime(10, 42));
        entry.cartItems
            = {CartItemModel{QStringLiteral("Panino"), {4.50}}, CartItemModel{QStringLiteral("Caffè"), {1.20, 1.20}}};
        entry.vatCodes
            = {{QStringLiteral("Panino"), QStringLiteral("22%")}, {QStringLiteral("Caffè"), QStringLiteral("10%")}};
        entry.payment = stage == QLatin1String("sending") ? QString() : QStringLiteral("2T");
        RtSaleJournal(prefs).write(entry);

        const auto restart = [&] {
            auto context = std::make_unique<AppContext>(prefs, shop.root.secure(), shop.root.records());
            context->sale().checkout().setUi(&shop.ui);
            context->sale().recoverAtStart();
            return context;
        };
        auto first = restart();
        QCOMPARE(shop.rt.connections(), 0); // never printed again by itself
        if (!asked) {
            QVERIFY(first->sale().checkout().rtSaleToVerify().isEmpty());
            QVERIFY(!prefs.getString(RtSaleJournal::key));
            QVERIFY(shop.details("daily_payment_details").empty());
            return;
        }
        QCOMPARE(first->sale().checkout().rtSaleToVerify(),
            QStringLiteral("Verificare sulla stampante RT se lo scontrino di €6.90 delle 10:42 del 05/03/2025 è stato "
                           "stampato."));
        QCOMPARE(RtSaleJournal(prefs).current()->stage, QStringLiteral("uncertain"));
        first.reset();
        // Unanswered, it is asked again after another restart; then answered.
        auto second = restart();
        QVERIFY(!second->sale().checkout().rtSaleToVerify().isEmpty());
        second->sale().checkout().answerRtSaleToVerify(true);
        second.reset();
        auto third = restart();
        QVERIFY(third->sale().checkout().rtSaleToVerify().isEmpty());
        QVERIFY(qAbs(shop.takings("Elettronico") - 6.90) < 1e-9);
        QCOMPARE(prefs.getDouble(QStringLiteral("daily_total")), std::optional<double>(6.9));
        QCOMPARE(s(shop.stock()["Panino"]), QStringLiteral("4"));
        QCOMPARE(shop.rt.connections(), 0);
    }

    // After a restart the cart starts empty: "Non stampato" puts the sale's
    // lines back, so it can be rung again without picking them anew.
    void rtSaleNotPrintedAfterRestartIsBackInTheCart()
    {
        Shop shop;
        auto& prefs = shop.prefs();
        RtSaleJournal::Entry entry;
        entry.stage = QStringLiteral("paying");
        entry.kind = QStringLiteral("epson");
        entry.total = 6.90;
        entry.startedAt = QDateTime::currentDateTime();
        entry.cartItems
            = {CartItemModel{QStringLiteral("Panino"), {4.50}}, CartItemModel{QStringLiteral("Caffè"), {1.20, 1.20}}};
        entry.payment = QStringLiteral("1T");
        RtSaleJournal(prefs).write(entry);

        auto context = std::make_unique<AppContext>(prefs, shop.root.secure(), shop.root.records());
        context->sale().checkout().setUi(&shop.ui);
        context->sale().recoverAtStart();
        QVERIFY(context->sale().cart().bucket().isEmpty());
        context->sale().checkout().answerRtSaleToVerify(false);

        QCOMPARE(context->sale().cart().bucket(), entry.cartItems);
        QVERIFY(shop.details("daily_payment_details").empty());
        QVERIFY(!prefs.getString(RtSaleJournal::key));
        QCOMPARE(shop.rt.connections(), 0);
    }

    // The portal keeps the sale but its answer comes after the time-out: the
    // sale is looked for before anything else happens, found, and finished
    // once. "Scontrino" pressed again has nothing left to send.
    void lostAnswerAtCheckoutIsFoundOnce()
    {
        Shop shop(nullptr, kLostAnswerTimeoutSeconds);
        auto& sim = shop.portal.sim();
        sim.faults().lateAnswerMs = kAnswerNeverComes;
        shop.fillCart();
        shop.ui.payments = {QStringLiteral("PC"), QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(sim.documents().size(), 1);
        QCOMPARE(shop.submitted().size(), 1);
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QVERIFY(qAbs(shop.takings("Contanti") - 9.39) < 1e-9);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QVERIFY(!SaleJournal(shop.prefs()).current());
        QTRY_COMPARE(shop.printer.jobs().size(), 1);

        run(shop.sale().checkout().checkout(false));
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(sim.documents().size(), 1);
        QVERIFY(qAbs(shop.takings("Contanti") - 9.39) < 1e-9);
    }

    // Lost answer and the portal cannot be asked either: the sale waits in
    // the queue "da verificare", out of the cart, and is never sent blindly;
    // once the portal answers, the walk finds it and records it once.
    void lostAnswerUnverifiedWaitsThenIsFound()
    {
        Shop shop(nullptr, kLostAnswerTimeoutSeconds);
        auto& sim = shop.portal.sim();
        sim.faults().lateAnswerMs = kAnswerNeverComes;
        onNthRequest(
            sim, "POST", documentsPath, 1, [&] { QTimer::singleShot(0, [&] { sim.faults().serviceStatus = 500; }); });
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
        shop.ui.payments = {QStringLiteral("PE"), QStringLiteral("PE")};
        run(shop.sale().checkout().checkout(false));

        QCOMPARE(sim.documents().size(), 1);
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QCOMPARE(shop.ui.messages,
            QStringList{QStringLiteral("!Risposta del portale non ricevuta: scontrino da verificare, salvato tra gli "
                                       "scontrini non inviati")});
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QVERIFY(shop.sale().unsentQueue().receipts()[0].postedAt);
        QVERIFY(shop.storedQueue().value(0).contains(QStringLiteral("\"postedAt\"")));
        QCOMPARE(shop.sale().unsentQueue().receipts()[0].paymentMethod, QStringLiteral("Elettronico"));
        QVERIFY(shop.details("daily_payment_details").empty());
        QVERIFY(!SaleJournal(shop.prefs()).current());

        // Pressed again: nothing to send. The walk cannot ask: nothing sent.
        run(shop.sale().checkout().checkout(false));
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.ui.messages.size(), 1);
        QVERIFY2(shop.ui.messages[0].startsWith(
                     QStringLiteral("!Errore! Scontrino da verificare, portale non raggiungibile: ")),
            qPrintable(shop.ui.messages[0]));

        sim.faults().serviceStatus = 0;
        sim.faults().lateAnswerMs = 0;
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(sim.documents().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.storedQueue(), QStringList());
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QVERIFY(qAbs(shop.takings("Elettronico") - 4.50) < 1e-9);
        QCOMPARE(shop.details("daily_payment_details").size(), 1u);
        QVERIFY(!SaleJournal(shop.prefs()).current());

        run(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.submitted().size(), 1);
        QVERIFY(qAbs(shop.takings("Elettronico") - 4.50) < 1e-9);
    }

    // "Invia tutti" loses the answer: the entry stays, marked as posted; the
    // next walk asks the portal, finds it and removes it without a re-send.
    void lostAnswerInTheWalkIsFoundByTheNextWalk()
    {
        Shop shop(nullptr, kLostAnswerTimeoutSeconds);
        auto& sim = shop.portal.sim();
        shop.catalogue().updateStock(QStringLiteral("Caffè"), 3);
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        shop.sale().checkout().storeUnsentReceipt(QStringLiteral("Contanti"));
        shop.sale().cart().clearCart();
        sim.faults().lateAnswerMs = kAnswerNeverComes;
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());

        QCOMPARE(sim.documents().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QVERIFY(shop.sale().unsentQueue().receipts()[0].postedAt);
        QVERIFY(shop.storedQueue().value(0).contains(QStringLiteral("\"postedAt\"")));
        QVERIFY(shop.details("daily_payment_details").empty());
        QVERIFY(!SaleJournal(shop.prefs()).current());
        QCOMPARE(shop.ui.messages.size(), 1);
        QVERIFY2(shop.ui.messages[0].contains(QStringLiteral("non ha risposto")), qPrintable(shop.ui.messages[0]));

        sim.faults().lateAnswerMs = 0;
        shop.ui.messages.clear();
        run(shop.sale().checkout().sendAllReceipts());
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(sim.documents().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
        QVERIFY(qAbs(shop.takings("Contanti") - 1.20) < 1e-9);
        QCOMPARE(s(shop.stock()), s(Json::parse(R"({"Caffè":2})")));
    }

    // A post left pending (as after a crash between the send and the
    // answer) is looked for before the cart is sent. A sale with the same
    // total and time but other lines is not taken for it.
    void pendingPostIsAskedForBeforeSending_data()
    {
        QTest::addColumn<bool>("onPortal");
        QTest::addColumn<int>("documentsAfter");
        QTest::newRow("on the portal: finished, not sent") << true << 1;
        QTest::newRow("not on the portal: sent now") << false << 2;
    }
    void pendingPostIsAskedForBeforeSending()
    {
        QFETCH(bool, onPortal);
        QFETCH(int, documentsAfter);
        Shop shop;
        auto& sim = shop.portal.sim();
        // On the portal: the very sale; otherwise a sale of the same total
        // (4.50) with other lines.
        CartBucket onSim;
        if (onPortal)
            onSim.append({QStringLiteral("Panino"), {4.50}});
        else
            onSim.append({QStringLiteral("Caffè"), {1.20, 1.20, 1.20, 0.90}});
        const VatCodes codes{
            {QStringLiteral("Panino"), QStringLiteral("22%")}, {QStringLiteral("Caffè"), QStringLiteral("10%")}};
        PortalSimHarness::wait(ApiService::sendDC(shop.portal.client(), onSim, codes, QStringLiteral("PC"), QString()));
        QCOMPARE(sim.documents().size(), 1);

        // The journal as a post of one "Panino" leaves it before its answer.
        const QList<CartItemModel> lines{{QStringLiteral("Panino"), {4.50}}};
        CartBucket ours;
        ours.append({QStringLiteral("Panino"), {4.50}});
        const Json own = buildJsonPayload(CedentePrestatore{}, ours, codes, QStringLiteral("PC"), QString())
                             .documentoCommerciale.toJson();
        SaleJournal::Entry entry;
        entry.label = QStringLiteral("Contanti");
        entry.elementiContabili = own["elementiContabili"];
        entry.total = 4.50;
        entry.sentAt = QDateTime::currentDateTime();
        entry.cartItems = lines;
        entry.paymentMethod = QStringLiteral("Contanti");
        SaleJournal(shop.prefs()).begin(entry);
        shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);

        shop.ui.payments = {QStringLiteral("PC")};
        run(shop.sale().checkout().checkout(false));
        QCOMPARE(sim.documents().size(), documentsAfter);
        QCOMPARE(shop.submitted().size(), documentsAfter); // the first one sent above
        QVERIFY(shop.sale().cart().bucket().isEmpty());
        QVERIFY(!SaleJournal(shop.prefs()).current());
        QVERIFY(qAbs(shop.takings("Contanti") - 4.50) < 1e-9);
        QCOMPARE(shop.sale().unsentQueue().size(), 0);
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});
    }

    // The queue goes by itself once the portal answers, once, and never
    // while a sale is being made.
    void queueIsResentInTheBackground()
    {
        Shop shop;
        auto& sim = shop.portal.sim();
        for (const char* method : {"Contanti", "Ticket"}) {
            shop.sale().cart().addItem(QStringLiteral("Panino"), 4.50);
            shop.sale().checkout().storeUnsentReceipt(QString::fromLatin1(method));
            shop.sale().cart().clearCart();
        }
        shop.ui.messages.clear();

        // A sale in the cart: the background walk waits.
        shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20);
        run(shop.sale().checkout().resendInBackground());
        QVERIFY(shop.submitted().isEmpty());

        // Scanning during the background walk stops it before the next
        // entry, and the cart is left alone.
        shop.sale().cart().clearCart();
        onNthRequest(sim, "POST", documentsPath, 1, [&] { shop.sale().cart().addItem(QStringLiteral("Caffè"), 1.20); });
        run(shop.sale().checkout().resendInBackground());
        QCOMPARE(shop.submitted().size(), 1);
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.sale().cart().totalItems(), 1);

        // Unreachable portal: no red message from the background.
        shop.sale().cart().clearCart();
        sim.faults().refuseLogin = true;
        run(shop.sale().checkout().resendInBackground());
        QCOMPARE(shop.sale().unsentQueue().size(), 1);
        QCOMPARE(shop.ui.messages, QStringList{QStringLiteral("Scontrino inviato con successo!")});

        // Back: the timer sends the rest, once.
        sim.faults().refuseLogin = false;
        shop.sale().checkout().startAutoResend(std::chrono::milliseconds(50));
        QTRY_COMPARE_WITH_TIMEOUT(shop.sale().unsentQueue().size(), 0, kWalkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!shop.sale().checkout().busy(), kWalkWaitMs);
        QCOMPARE(shop.submitted().size(), 2);
        QCOMPARE(sim.documents().size(), 2);
        QVERIFY(qAbs(shop.takings("Contanti") - 4.50) < 1e-9);
        QVERIFY(qAbs(shop.takings("TR") - 4.50) < 1e-9);
    }

    // A sale the portal accepted before the application died is recorded at
    // the next start, once.
    void acceptedSaleIsRecoveredOnce()
    {
        TestDataRoot root;
        SaleJournal journal(root.prefs());
        TransactionService ledger(root.prefs());
        journal.begin(QStringLiteral("Contanti"),
            Json::parse(R"([{"aliquotaIVA":"22","imponibile":"3.68852459","importoIVA":"0.81147541"}])"), 4.50);
        QCOMPARE(journal.current()->stage, QStringLiteral("posting"));
        journal.markAccepted(QStringLiteral("ID-1"));
        journal.recoverAtStart(ledger);
        journal.recoverAtStart(ledger);
        QVERIFY(!journal.current());
        QCOMPARE(root.prefs().getDouble(QStringLiteral("daily_total")), std::optional<double>(4.5));

        // One still being posted stays, to be looked for on the portal, and
        // is reported.
        journal.begin(QStringLiteral("Contanti"), Json::array(), 1.0);
        journal.recoverAtStart(ledger);
        QCOMPARE(journal.current()->stage, QStringLiteral("posting"));
        QCOMPARE(root.prefs().getDouble(QStringLiteral("daily_total")), std::optional<double>(4.5));
        QVERIFY(readTextFile(root.documents() + QStringLiteral("/error_log.txt")).contains(QStringLiteral("€1.00")));
    }
};

QTEST_GUILESS_MAIN(TestCheckout)
#include "test_checkout.moc"
