#include "common/app_error.h"
#include "common/wakeup.h"
#include "printing/esc_pos_generator.h"
#include "printing/ethernet_printer_service.h"
#include "printing/printer_settings.h"
#include "printing/printer_status.h"
#include "printing/spooler_printer_service.h"
#include "storage/preference_store.h"
#include "support/hostile_tcp_peer.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "virtual_escpos_printer.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using testsupport::runTask;

namespace
{
// Stands in for the Windows spooler, which cannot run here: it answers the
// way the transport expects the platform side to answer.
class ScriptedChannel : public SpoolerChannel
{
public:
    enum Mode { Ok, Fail, Silent };
    explicit ScriptedChannel(Mode mode, QList<QByteArray>* printed = nullptr)
        : m_mode(mode)
        , m_printed(printed)
    {
    }
    QCoro::Task<QString> connectToDefaultPrinter() override
    {
        if (m_mode == Fail)
            throw SpoolerError(QString::fromLatin1("no default printer"));
        if (m_mode == Silent)
            co_await qCoro(&m_late, &Wakeup::fired);
        co_return QString::fromLatin1("POS-80");
    }
    QCoro::Task<> printBytes(QByteArray data) override
    {
        if (m_mode == Fail)
            throw SpoolerError(QString::fromLatin1("printer offline"));
        *m_printed << data;
        co_return;
    }

    // A silent channel's answer, given whenever the test chooses.
    void answerLate() { m_late.fire(); }

private:
    Mode m_mode;
    QList<QByteArray>* m_printed;
    Wakeup m_late;
};

QString failureText(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("<no failure>");
}

// The kind of PrintFailure the task ended with; -1 for none, -2 for another failure.
int printFailureKind(QCoro::Task<> task, QString* text = nullptr)
{
    try {
        runTask(std::move(task));
    } catch (const PrintFailure& e) {
        if (text)
            *text = e.text();
        return int(e.kind());
    } catch (const std::exception& e) {
        if (text)
            *text = errorText(e);
        return -2;
    }
    return -1;
}

QByteArray everyByteValue()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    return all;
}
} // namespace

class TestPrinterTransports : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestContext> m_shop;
    PreferenceStore& prefs() { return m_shop->root.prefs(); }

    QCoro::Task<> printJob(QByteArray data)
    {
        auto service = getPrinterService(m_shop->app.printerSettings(), m_shop->app.printTap());
        co_await service->connectToPrinter();
        co_await service->sendPrintData(data);
    }

private slots:
    void init() { m_shop = std::make_unique<TestContext>(); }
    void cleanup()
    {
        m_shop.reset();
        qunsetenv("LIRENZA_PRINTER_PORT");
        qunsetenv("LIRENZA_PRINTER_STATUS_TIMEOUT_MS");
    }

    void networkJobArrivesUnchanged()
    {
        VirtualEscPosPrinter printer;
        QVERIFY(printer.isListening());
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));

        EscPosGenerator g(PaperSize::Mm58);
        g.text(QStringLiteral("Caffè 1,20 €"), {.align = PosAlign::Center, .bold = true});
        g.cut();
        runTask(printJob(g.bytes() + everyByteValue()));
        QTRY_COMPARE(printer.jobs().size(), 1);
        QCOMPARE(printer.jobs().first(), g.bytes() + everyByteValue());
        const auto paper = decodeEscPos(g.bytes());
        QCOMPARE(paper.texts(),
            (QStringList{QStringLiteral("Caffè 1,20 €"), QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                QStringLiteral(""), QStringLiteral(""), QStringLiteral("<CUT>")}));
        QVERIFY(paper.lines.first().style().bold);
        QCOMPARE(paper.lines.first().style().align, 1);
    }

    void useNetworkPrinter(quint16 port)
    {
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(port));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
    }

    // A job counts as printed only when the printer answered its status
    // after the last byte; the status question is left out of the paper.
    void statusIsAskedAfterEachJob_data()
    {
        QTest::addColumn<bool>("check");
        QTest::newRow("on by default") << true;
        QTest::newRow("switched off") << false;
    }
    void statusIsAskedAfterEachJob()
    {
        QFETCH(bool, check);
        VirtualEscPosPrinter printer;
        useNetworkPrinter(printer.port());
        if (!check)
            prefs().setBool(PrinterSettings::statusCheckKey(), false);
        const QByteArray job = QByteArrayLiteral("Caff\xe8\n\x1dV0") + everyByteValue();
        QCOMPARE(printFailureKind(printJob(job)), -1);
        QTRY_COMPARE(printer.jobs().size(), 1);
        QCOMPARE(printer.jobs().first(), job);
        QCOMPARE(printer.statusRequests(), check ? 2 : 0);
    }

    // Peers that take the connection and then fail the job in their own way,
    // and a printer whose status stops printing.
    void jobsThatDoNotReachThePaper_data()
    {
        QTest::addColumn<int>("peer"); // a HostileTcpPeer behaviour, or -1 for the virtual printer
        QTest::addColumn<QString>("condition"); // of the virtual printer
        QTest::addColumn<int>("statusTimeoutMs");
        QTest::addColumn<int>("kind");
        const int generous = 60000;
        QTest::newRow("reads 10 bytes and resets") << int(HostileTcpPeer::Behaviour::ReadsThenResets) << QString()
                                                   << generous << int(PrintFailure::Kind::Interrupted);
        QTest::newRow("closes after a delay without answering")
            << int(HostileTcpPeer::Behaviour::ClosesLate) << QString() << generous
            << int(PrintFailure::Kind::Interrupted);
        QTest::newRow("accepts and never reads")
            << int(HostileTcpPeer::Behaviour::NeverReads) << QString() << 300 << int(PrintFailure::Kind::NoAnswer);
        QTest::newRow("answers garbage") << int(HostileTcpPeer::Behaviour::AnswersGarbage) << QString() << generous
                                         << int(PrintFailure::Kind::BadAnswer);
        QTest::newRow("paper out") << -1 << QStringLiteral("paper") << generous << int(PrintFailure::Kind::PaperOut);
        QTest::newRow("cover open") << -1 << QStringLiteral("cover") << generous << int(PrintFailure::Kind::CoverOpen);
    }
    void jobsThatDoNotReachThePaper()
    {
        QFETCH(int, peer);
        QFETCH(QString, condition);
        QFETCH(int, statusTimeoutMs);
        QFETCH(int, kind);
        qputenv("LIRENZA_PRINTER_STATUS_TIMEOUT_MS", QByteArray::number(statusTimeoutMs));
        std::unique_ptr<HostileTcpPeer> hostile;
        VirtualEscPosPrinter printer;
        if (peer >= 0) {
            hostile = std::make_unique<HostileTcpPeer>(HostileTcpPeer::Behaviour(peer));
            // A printer that answers every write with bytes that mean nothing,
            // and one that drops the job soon after taking it all.
            hostile->setAnswerEveryRead(true);
            hostile->setGarbage(QByteArrayLiteral("\xff\x00"));
            hostile->setCloseDelay(std::chrono::milliseconds(100));
            QVERIFY(hostile->isListening());
            useNetworkPrinter(hostile->port());
        } else {
            printer.setPaperOut(condition == QLatin1String("paper"));
            printer.setCoverOpen(condition == QLatin1String("cover"));
            useNetworkPrinter(printer.port());
        }
        EscPosGenerator g(PaperSize::Mm58);
        for (int i = 0; i < 40; ++i)
            g.text(QStringLiteral("Riga %1 dello scontrino").arg(i));
        g.cut();
        QString text;
        QCOMPARE(printFailureKind(printJob(g.bytes()), &text), kind);
        QVERIFY2(text.startsWith(QStringLiteral("Exception: ")) && text.size() > 20, qPrintable(text));
        if (hostile)
            QCOMPARE(hostile->connections(), 1);
    }

    void networkFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("closed port") << QStringLiteral("127.0.0.1");
        QTest::newRow("no address") << QString();
        QTest::newRow("malformed address") << QStringLiteral("127.0.0.1:80:x");
    }
    void networkFailures()
    {
        QFETCH(QString, address);
        quint16 closedPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(closedPort));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        if (!address.isNull())
            prefs().setString(QStringLiteral("printer_ip"), address);
        QElapsedTimer clock;
        clock.start();
        const QString text = failureText(printJob("x"));
        QVERIFY2(text.startsWith(QStringLiteral("Exception: Failed to send data to printer: ")), qPrintable(text));
        QVERIFY2(text.size() > QStringLiteral("Exception: Failed to send data to printer: ").size(), qPrintable(text));
        QVERIFY(clock.elapsed() < 3500); // the 3 s connection bound
    }

    void unsupportedPort()
    {
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("Bluetooth"));
        QCOMPARE(failureText(printJob("x")), QStringLiteral("Exception: Unsupported printer port: Bluetooth"));
    }

    void noSettingsUsesTheSpooler()
    {
        QList<QByteArray> printed;
        m_shop->app.printerSettings().setSpoolerChannel(
            [&] { return std::make_unique<ScriptedChannel>(ScriptedChannel::Ok, &printed); });
        auto service = getPrinterService(m_shop->app.printerSettings(), m_shop->app.printTap());
        auto* spooler = dynamic_cast<SpoolerPrinterService*>(service.get());
        QVERIFY(spooler);
        runTask(service->connectToPrinter());
        QCOMPARE(spooler->printerName(), QStringLiteral("POS-80"));
        runTask(service->sendPrintData(everyByteValue()));
        QCOMPARE(printed, QList<QByteArray>{everyByteValue()});
    }

    void spoolerErrors()
    {
        SpoolerPrinterService failing(std::make_unique<ScriptedChannel>(ScriptedChannel::Fail));
        QCOMPARE(failureText(failing.connectToPrinter()),
            QStringLiteral("Exception: Windows USB printer connect error: no default printer"));
        QCOMPARE(failureText(failing.sendPrintData("x")), QStringLiteral("Exception: Print failed: printer offline"));

        auto silentChannel = std::make_unique<ScriptedChannel>(ScriptedChannel::Silent);
        ScriptedChannel* const late = silentChannel.get();
        SpoolerPrinterService silent(std::move(silentChannel));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failureText(silent.connectToPrinter()).contains(QStringLiteral("3 seconds")));
        // The wait is a coarse timer, which Qt lets fire up to 5 % early, and
        // the millisecond clock rounds below that again.
        QVERIFY2(clock.elapsed() >= 2800 && clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
        // The name that comes after the time-out is dropped.
        late->answerLate();
        QVERIFY(silent.printerName().isEmpty());
    }

    // Through a real CUPS server: scripts/services/cups.sh starts a private
    // cupsd whose default raw queue delivers to LIRENZA_CUPS_SINK_PORT.
    void cupsRawJobEndToEnd()
    {
        const QByteArray server = qgetenv("CUPS_SERVER");
        const QByteArray sink = qgetenv("LIRENZA_CUPS_SINK_PORT");
        if (server.isEmpty() || sink.isEmpty())
            QSKIP("No private CUPS server: run the tests through scripts/test.sh (scripts/services/cups.sh starts it)");
        VirtualEscPosPrinter printer(quint16(sink.toUInt()));
        QVERIFY2(printer.isListening(), "the CUPS sink port is taken");

        EscPosGenerator g(PaperSize::Mm80);
        g.text(QStringLiteral("*** TEST PAGE ***"), {.align = PosAlign::Center, .bold = true});
        g.cut();
        const QByteArray job = g.bytes() + everyByteValue();

        SpoolerPrinterService service;
        runTask(service.connectToPrinter());
        QCOMPARE(service.printerName(), QStringLiteral("lirenza-test"));
        runTask(service.sendPrintData(job));
        // CUPS hands the job on in its own time: on a loaded machine that took 27 s.
        // The queue is the session's default destination, which an end-to-end
        // test running alongside may print to as well: look for our job.
        QTRY_VERIFY_WITH_TIMEOUT(printer.jobs().contains(job), 60000);
        const int ours = int(printer.jobs().indexOf(job));
        QCOMPARE(printer.decoded(ours).lines.first().text(), QStringLiteral("*** TEST PAGE ***"));
    }

    // A CUPS tool that hangs: the connect fails at its bound, and the hung
    // tool is killed and reaped afterwards without anything blocking on it.
    void hungSpoolerToolIsKilled()
    {
#ifdef Q_OS_WIN
        QSKIP("The CUPS tools exist only outside Windows");
#else
        QTemporaryDir bin;
        const QString pidFile = bin.filePath(QStringLiteral("lpstat.pid"));
        {
            QFile tool(bin.filePath(QStringLiteral("lpstat")));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\necho $$ > \"" + QFile::encodeName(pidFile) + "\"\nexec sleep 600\n");
            tool.close();
            QVERIFY(tool.setPermissions(tool.permissions() | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        SpoolerPrinterService service;
        const QString text = failureText(service.connectToPrinter());
        qputenv("PATH", path);
        // The tool's own bound and the connect's are both 3 s: either may speak.
        QVERIFY2(text == QStringLiteral("Exception: Time-out: the default printer did not answer within 3 seconds")
                || text
                    == QStringLiteral("Exception: Windows USB printer connect error: lpstat did not answer within 3 s"),
            qPrintable(text));

        QTRY_VERIFY(!readTextFile(pidFile).trimmed().isEmpty());
        const QString pid = readTextFile(pidFile).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/") + pid), 15000);
#endif
    }
};

QTEST_GUILESS_MAIN(TestPrinterTransports)
#include "test_printer_transports.moc"
