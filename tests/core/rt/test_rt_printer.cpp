#include "common/app_error.h"
#include "rt/edit_fiscal_printer.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rep_from_vat.h"
#include "rt/rt_line_writer.h"
#include "rt_printer_simulator.h"
#include "storage/error_log.h"
#include "support/hostile_tcp_peer.h"
#include "support/run_task.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QTest>

using testsupport::runTask;
using namespace std::chrono_literals;

namespace
{
const QStringList kTestItems
    = {QStringLiteral("1080;1*Pizza Margherita*800*1"), QStringLiteral("1080;1*Coca-Cola*250*2")};
QList<ReceiptItem> testItems()
{
    return {{1, QStringLiteral("Pizza Margherita"), 800, 1}, {1, QStringLiteral("Coca-Cola"), 250, 2}};
}
// Why the test receipt failed; empty when it passed for printed.
QString failureOfTestReceipt(EpsonFiscalPrinter& printer)
{
    try {
        runTask(printer.printSmartReceiptFull(testItems()));
        return QString();
    } catch (const std::exception& e) {
        return errorText(e);
    }
}
} // namespace

class TestRtPrinter : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<RtPrinterSimulator> m_sim;
    // The answer bound of the printers the next steps make.
    EpsonFiscalPrinter::Timeouts m_timeouts;
    EpsonFiscalPrinter printer() { return EpsonFiscalPrinter(QHostAddress::LocalHost, m_sim->port(), m_timeouts); }

private slots:
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        m_sim = std::make_unique<RtPrinterSimulator>();
    }
    void cleanup()
    {
        m_sim.reset();
        m_root.reset();
        m_timeouts = {};
    }

    void frames()
    {
        EpsonFiscalPrinter p(QHostAddress::LocalHost);
        QCOMPARE(p.buildFrame(QStringLiteral("1074")), QByteArray::fromHex("0230314531303734373003"));
        EpsonFiscalPrinter q(QHostAddress::LocalHost);
        QCOMPARE(q.buildFrame(QStringLiteral("1F")), QByteArray::fromHex("023031453146383503"));
        QCOMPARE(q.buildFrame(QStringLiteral("1F")).mid(1, 2), QByteArray("02"));
    }

    void counterWrapsAfter99()
    {
        EpsonFiscalPrinter p(QHostAddress::LocalHost);
        for (int i = 1; i < 99; ++i)
            p.buildFrame(QStringLiteral("1074"));
        QCOMPARE(p.buildFrame(QStringLiteral("1074")).mid(1, 2), QByteArray("99"));
        QCOMPARE(p.buildFrame(QStringLiteral("1074")).mid(1, 2), QByteArray("01"));
    }

    void inService_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("inService");
        QTest::newRow("000") << QStringLiteral("\x02"
                                               "01E10740001\x03")
                             << true;
        QTest::newRow("001") << QStringLiteral("xx1074001\x03") << true;
        QTest::newRow("other status") << QStringLiteral("10740101\x03") << false;
        QTest::newRow("no ETX") << QStringLiteral("10740001") << false;
        QTest::newRow("short status") << QStringLiteral("107400\x03") << false;
        QTest::newRow("no 1074") << QStringLiteral("0001\x03") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void inService()
    {
        QFETCH(QString, answer);
        QFETCH(bool, inService);
        QCOMPARE(EpsonFiscalPrinter::isRtInServizio(answer), inService);
    }

    void departments_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("department");
        QTest::newRow("22%") << QStringLiteral("22%") << 1;
        QTest::newRow("10%") << QStringLiteral("10%") << 2;
        QTest::newRow("4%") << QStringLiteral(" 4% ") << 3;
        QTest::newRow("5%") << QStringLiteral("5%") << 4;
        QTest::newRow("N2 text") << QStringLiteral("N2 Non soggette") << 6;
        QTest::newRow("N6") << QStringLiteral("N6 Inversione contabile") << 10;
        QTest::newRow("8%") << QStringLiteral("8%") << 1;
        QTest::newRow("none") << QString() << 1;
    }
    void departments()
    {
        QFETCH(QString, code);
        QFETCH(int, department);
        QCOMPARE(repFromVat(code.isNull() ? std::nullopt : std::optional<QString>(code)), department);
    }

    void cleanDescriptions()
    {
        QCOMPARE(EpsonFiscalPrinter::cleanDescription(QStringLiteral("Caffè 1€ 50% & 🍕")),
            QStringLiteral("Caff? 1EUR 50% & ?"));
    }

    void sendCommandCollectsTheAnswer()
    {
        m_sim->setStatus(QStringLiteral("0012"));
        auto p = printer();
        const QString first = runTask(p.sendCommand(QStringLiteral("1074")));
        QCOMPARE(first,
            QStringLiteral("\x02"
                           "010008107400129"
                           "6\x03"));
        runTask(p.sendCommand(QStringLiteral("1F")));
        QCOMPARE(m_sim->commands(), (QStringList{QStringLiteral("1074"), QStringLiteral("1F")}));
        QCOMPARE(m_sim->counters(), (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
        QVERIFY(m_sim->badFrames().isEmpty());
    }

    void unreachablePrinterFails_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("refused") << int(RtPrinterSimulator::Mode::Refuse);
        QTest::newRow("stalled") << int(RtPrinterSimulator::Mode::Stall);
    }
    void unreachablePrinterFails()
    {
        QFETCH(int, mode);
        m_timeouts.answer = 1500ms;
        m_sim->setMode(static_cast<RtPrinterSimulator::Mode>(mode));
        auto p = printer();
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(p.sendCommand(QStringLiteral("1074"))));
        QVERIFY(clock.elapsed() < 5000);
    }

    void droppedConnectionGivesNoAnswer()
    {
        m_sim->setMode(RtPrinterSimulator::Mode::Drop);
        auto p = printer();
        const QString answer = runTask(p.sendCommand(QStringLiteral("1074")));
        QVERIFY(answer.isEmpty());
        QVERIFY(!EpsonFiscalPrinter::isRtInServizio(answer));
        QCOMPARE(m_sim->connections(), 1);
    }

    void testReceiptInService()
    {
        auto p = printer();
        runTask(p.printSmartReceiptFull(testItems()));
        QStringList expected = {QStringLiteral("1074"), QStringLiteral("1088"), QStringLiteral("1085")};
        expected << kTestItems << QStringLiteral("1082;1*SCONTO*100") << QStringLiteral("1086")
                 << QStringLiteral("1084;0") << QStringLiteral("1034;1;https://www.agenziaentrate.gov.it/;3;2;3")
                 << QStringLiteral("1087");
        QCOMPARE(m_sim->commands(), expected);
        QCOMPARE(m_sim->counters().last(), QString::number(expected.size()).rightJustified(2, QLatin1Char('0')));
    }

    void testReceiptOutOfServicePrintsNonFiscal()
    {
        m_sim->setStatus(QStringLiteral("2000"));
        auto p = printer();
        runTask(p.printSmartReceiptFull(testItems()));
        QCOMPARE(m_sim->commands(),
            (QStringList{QStringLiteral("1074"), QStringLiteral("1063;01"),
                QStringLiteral("1064;01DOCUMENTO NON FISCALE"),
                QStringLiteral("1064;01;1;Pizza Margherita (1 x 8.00 EUR)"),
                QStringLiteral("1064;01;1;Coca-Cola (2 x 2.50 EUR)"), QStringLiteral("1064;01;1;DISCOUNT: -1.00 EUR"),
                QStringLiteral("1064;01;1;TOTAL: 12.00 EUR"), QStringLiteral("1064;01;1;PAYMENT: CASH"),
                QStringLiteral("1064;01;1;NON FISCALE"), QStringLiteral("1065;01")}));
    }

    // A step the printer does not answer, or answers in a frame that does not
    // check, or refuses: the receipt is cancelled and the caller hears why.
    void failureMidReceiptCancelsAndReachesTheCaller_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no answer") << "stall"
                                   << "Time-out: nessuna risposta";
        QTest::newRow("damaged answer") << "corrupt"
                                        << "Risposta non valida dalla stampante RT (controllo errato)";
        QTest::newRow("refused") << "refuse"
                                 << "La stampante RT ha rifiutato il comando " + kTestItems.first();
    }
    void failureMidReceiptCancelsAndReachesTheCaller()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        m_timeouts.answer = 1500ms;
        if (failure == QLatin1String("stall"))
            m_sim->setStallCommands({kTestItems.first()});
        else if (failure == QLatin1String("corrupt"))
            m_sim->setCorruptAnswers({kTestItems.first()});
        else
            m_sim->setRefusedCommands({kTestItems.first()});
        auto p = printer();
        const QString shown = failureOfTestReceipt(p);
        QVERIFY2(!shown.isEmpty() && shown.contains(reason), qPrintable(shown));
        QCOMPARE(m_sim->commands(),
            (QStringList{QStringLiteral("1074"), QStringLiteral("1088"), QStringLiteral("1085"), kTestItems.first(),
                QStringLiteral("1088")}));
        QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("Scontrino RT annullato: ")));
    }

    // Whatever a hostile peer makes of the status question, the test receipt
    // never passes for printed, and says what was wrong.
    void testReceiptOnAHostilePeerFails_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("reason");
        QTest::newRow("garbage") << int(HostileTcpPeer::Behaviour::AnswersGarbage)
                                 << "Risposta non valida dalla stampante RT (non inizia con STX)";
        QTest::newRow("never reads") << int(HostileTcpPeer::Behaviour::NeverReads) << "Time-out: nessuna risposta";
        QTest::newRow("closes late") << int(HostileTcpPeer::Behaviour::ClosesLate) << "Time-out: nessuna risposta";
        QTest::newRow("reads 10 bytes, resets") << int(HostileTcpPeer::Behaviour::ReadsThenResets) << "";
    }
    void testReceiptOnAHostilePeerFails()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, reason);
        m_timeouts.answer = 500ms;
        HostileTcpPeer peer(static_cast<HostileTcpPeer::Behaviour>(behaviour));
        QVERIFY(peer.isListening());
        EpsonFiscalPrinter p(QHostAddress::LocalHost, peer.port(), m_timeouts);
        const QString failure = failureOfTestReceipt(p);
        QVERIFY2(!failure.isEmpty() && failure.contains(reason), qPrintable(failure));
    }

    void answerFrames_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("expected"); // status "|" data, or "!" and the problem
        const auto framed = [](const QByteArray& inside) { return '\x02' + inside + '\x03'; };
        const QByteArray status = framed("0100081074001296");
        QTest::newRow("status answer") << status << 1 << "0|10740012";
        QTest::newRow("empty acknowledgement") << framed("02000090") << 2 << "0|";
        QTest::newRow("refusal") << framed("01300092") << 1 << "3|";
        QTest::newRow("nothing") << QByteArray() << 1 << "!Nessuna risposta dalla stampante RT";
        QTest::newRow("garbage") << QByteArray("\x15??#x") << 1 << "!non inizia con STX";
        QTest::newRow("cut short") << status.left(9) << 1 << "!incompleta";
        QTest::newRow("trailing bytes") << status + "x" << 1 << "!incompleta";
        QTest::newRow("length too long") << framed("01000990") << 1 << "!lunghezza errata";
        QTest::newRow("length not digits") << framed("010x0089") << 1 << "!lunghezza illeggibile";
        QTest::newRow("bad check") << framed("02000091") << 2 << "!controllo errato";
        QTest::newRow("other counter") << framed("02000090") << 1 << "!numero di comando errato";
        // A frame whose length and check hold, with another frame's ends inside.
        QTest::newRow("frame inside the data")
            << QByteArray::fromHex("0230313030313061620302636465666768393903") << 1 << "!più di una risposta";
    }
    void answerFrames()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, counter);
        QFETCH(QString, expected);
        QString seen;
        try {
            const EpsonAnswer answer = EpsonFiscalPrinter::checkAnswer(raw, counter);
            seen = answer.status + QLatin1Char('|') + answer.data;
        } catch (const AppError& e) {
            seen = QLatin1Char('!') + e.message();
        }
        if (expected.startsWith(QLatin1Char('!')))
            QVERIFY2(seen.startsWith(QLatin1Char('!')) && seen.contains(expected.mid(1)), qPrintable(seen));
        else
            QCOMPARE(seen, expected);
    }

    void unreachableCancelReachesTheCaller()
    {
        m_sim->setMode(RtPrinterSimulator::Mode::Refuse);
        auto p = printer();
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(p.printSmartReceiptFull(testItems())));
    }

    void editFiscalClose()
    {
        EditFiscalPrinter edit(QHostAddress::LocalHost, m_sim->port());
        runTask(edit.sendRawCommand());
        QCOMPARE(m_sim->sales(), QList<QStringList>{{QStringLiteral("1F")}});
        QVERIFY(!readTextFile(errorLogPath()).contains(QStringLiteral("Error sending command")));
    }

    void editFiscalCloseFailuresAreOnlyLogged_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("refused") << int(RtPrinterSimulator::Mode::Refuse);
        QTest::newRow("never closes") << int(RtPrinterSimulator::Mode::Stall);
    }
    void editFiscalCloseFailuresAreOnlyLogged()
    {
        QFETCH(int, mode);
        m_sim->setMode(static_cast<RtPrinterSimulator::Mode>(mode));
        EditFiscalPrinter edit(QHostAddress::LocalHost, m_sim->port());
        QElapsedTimer clock;
        clock.start();
        runTask(edit.sendRawCommand());
        QVERIFY(clock.elapsed() < 6000); // 5 s bound plus the final pause
        QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("Error sending command: ")));
    }

    void lineProtocolSale_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("payment"); // -1: dialog closed without a choice
        QTest::addColumn<QString>("paymentLine");
        QTest::newRow("epson cash") << int(RtPrinterKind::Epson) << int(RtPayment::Cash) << QStringLiteral("1T");
        QTest::newRow("epson card") << int(RtPrinterKind::Epson) << int(RtPayment::Card) << QStringLiteral("3T");
        QTest::newRow("edit card") << int(RtPrinterKind::Edit) << int(RtPayment::Card) << QStringLiteral("2T");
        QTest::newRow("epson none") << int(RtPrinterKind::Epson) << -1 << QStringLiteral("k");
        QTest::newRow("edit none") << int(RtPrinterKind::Edit) << -1 << QString();
    }
    void lineProtocolSale()
    {
        QFETCH(int, kind);
        QFETCH(int, payment);
        QFETCH(QString, paymentLine);
        Bucket cart = {{QStringLiteral("Caffè"), {1.20, 1.20, 1.20}}, {QStringLiteral("Acqua \"Naturale\""), {0.5}},
            {QStringLiteral("Personalizzato"), {1.5, 2.0, 2.0}}};
        QHash<QString, QString> vat = {{QStringLiteral("Caffè"), QStringLiteral("10%")}};
        runTask(RtLineWriter::writeSale(static_cast<RtPrinterKind>(kind), QStringLiteral("127.0.0.1"), m_sim->port(),
            cart, vat, payment < 0 ? std::nullopt : std::optional(static_cast<RtPayment>(payment))));
        QTRY_COMPARE(m_sim->sales().size(), 1);
        // One line per run of equal prices: the custom item at two prices.
        QStringList expected = {QStringLiteral("\"Caffè\"3*120H2R"), QStringLiteral("\"Acqua \"Naturale\"\"1*50H1R"),
            QStringLiteral("\"Personalizzato\"1*150H1R"), QStringLiteral("\"Personalizzato\"2*200H1R")};
        if (!paymentLine.isNull())
            expected << paymentLine;
        QCOMPARE(m_sim->sales().first(), expected);
    }

    void lineProtocolToAClosedPortFails()
    {
        m_sim->setMode(RtPrinterSimulator::Mode::Refuse);
        QVERIFY_THROWS_EXCEPTION(std::exception,
            runTask(RtLineWriter::writeSale(
                RtPrinterKind::Edit, QStringLiteral("127.0.0.1"), m_sim->port(), {}, {}, RtPayment::Cash)));
    }
};

QTEST_GUILESS_MAIN(TestRtPrinter)
#include "test_rt_printer.moc"
