#include "printing/cash_drawer.h"
#include "printing/printer_configuration_view_model.h"
#include "printing/printer_settings.h"
#include "printing/rt_configuration_view_model.h"
#include "rt_printer_simulator.h"
#include "storage/preference_store.h"
#include "support/hostile_tcp_peer.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "virtual_escpos_printer.h"

#include <QSignalSpy>
#include <QTest>

class TestPrintingViewModels : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestContext> m_shop;
    PreferenceStore& prefs() { return m_shop->root.prefs(); }
    AppContext& app() { return m_shop->app; }
    QString str(const char* key)
    {
        return prefs().getString(QString::fromLatin1(key)).value_or(QStringLiteral("<missing>"));
    }

private slots:
    void init() { m_shop = std::make_unique<TestContext>(); }
    void cleanup()
    {
        m_shop.reset();
        qunsetenv("LIRENZA_PRINTER_PORT");
        qunsetenv("LIRENZA_RT_EPSON_PORT");
    }

    void printerSettingsLoadAndSave()
    {
        {
            PrinterConfigurationViewModel vm(app());
            QCOMPARE(vm.printerType(), QStringLiteral("Thermal Printer"));
            QCOMPARE(vm.printQuality(), QStringLiteral("High"));
            QCOMPARE(vm.paperSize(), QStringLiteral("58"));
            QCOMPARE(vm.printerPort(), QStringLiteral("USB"));
            QCOMPARE(vm.printerIp(), QString());
            QCOMPARE(vm.paperSizes().at(1).toMap().value(QStringLiteral("text")).toString(),
                QStringLiteral("Paper Size 80 mm"));

            // The paper size is stored at once for the layouts, not for the screen.
            vm.setPaperSize(QStringLiteral("80"));
            QCOMPARE(str("paper_size"), QStringLiteral("80"));
            QCOMPARE(str("paperSize"), QStringLiteral("<missing>"));
            vm.setPrinterPort(QStringLiteral("WiFi"));
            QCOMPARE(str("printerPort"), QStringLiteral("<missing>"));
        }
        PrinterConfigurationViewModel reopened(app());
        QCOMPARE(reopened.paperSize(), QStringLiteral("58"));
        QCOMPARE(reopened.printerPort(), QStringLiteral("USB"));

        QSignalSpy messages(&reopened, &PrinterConfigurationViewModel::message);
        reopened.setPrinterType(QStringLiteral("Laser"));
        reopened.setPrintQuality(QStringLiteral("Low"));
        reopened.setPrinterPort(QStringLiteral("WiFi"));
        reopened.setPrinterIp(QStringLiteral(" 192.168.1.50"));
        reopened.save();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first(), (QList<QVariant>{QStringLiteral("Configuration saved!"), false}));
        QCOMPARE(str("printerType"), QStringLiteral("Laser"));
        QCOMPARE(str("printQuality"), QStringLiteral("Low"));
        QCOMPARE(str("paperSize"), QStringLiteral("58"));
        QCOMPARE(str("printerPort"), QStringLiteral("WiFi"));
        QCOMPARE(str("printer_ip"), QStringLiteral(" 192.168.1.50")); // as typed

        PrinterConfigurationViewModel third(app());
        QCOMPARE(third.printerType(), QStringLiteral("Laser"));
        QCOMPARE(third.printerIp(), QStringLiteral(" 192.168.1.50"));

        // The status question after each job: on until switched off and saved.
        QVERIFY(third.statusCheck());
        third.setStatusCheck(false);
        QVERIFY(app().printerSettings().statusCheckEnabled());
        third.save();
        QVERIFY(!app().printerSettings().statusCheckEnabled());
        QVERIFY(!PrinterConfigurationViewModel(app()).statusCheck());
    }

    // "Cassetto": off until chosen; the pin and the pulse are stored with
    // Save and read back by the drawer; a pulse time outside a byte saves
    // nothing at all.
    void drawerSettingsLoadAndSave()
    {
        PrinterConfigurationViewModel vm(app());
        QCOMPARE(vm.drawerPin(), QStringLiteral("off"));
        QCOMPARE(vm.drawerOnTime(), 25);
        QCOMPARE(vm.drawerOffTime(), 250);
        QCOMPARE(vm.drawerPins().size(), 3);
        CashDrawer drawer(prefs());
        QVERIFY(!drawer.pulse());

        vm.setDrawerPin(QStringLiteral("5"));
        vm.setDrawerOnTime(40);
        QVERIFY(!drawer.pulse()); // the screen only, until Save
        vm.save();
        QCOMPARE(drawer.pulse(), std::optional<DrawerPulse>(DrawerPulse{5, 40, 250}));
        PrinterConfigurationViewModel reopened(app());
        QCOMPARE(reopened.drawerPin(), QStringLiteral("5"));
        QCOMPARE(reopened.drawerOnTime(), 40);

        QSignalSpy messages(&reopened, &PrinterConfigurationViewModel::message);
        reopened.setDrawerOffTime(256);
        reopened.setPrinterType(QStringLiteral("Laser"));
        reopened.save();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(1).toBool(), true);
        QVERIFY(messages.first().at(0).toString().contains(QStringLiteral("da 1 a 255")));
        QCOMPARE(drawer.offTime(), 250);
        QCOMPARE(str("printerType"), QStringLiteral("Thermal Printer")); // as the first Save left it

        reopened.setDrawerOffTime(250);
        reopened.setDrawerPin(QStringLiteral("off"));
        reopened.save();
        QVERIFY(!drawer.pulse());
    }

    void testPageTravelsOverTheSavedPort()
    {
        VirtualEscPosPrinter printer;
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        PrinterConfigurationViewModel vm(app());
        vm.setPrinterPort(QStringLiteral("WiFi"));
        vm.setPrinterIp(QStringLiteral("127.0.0.1"));
        vm.save();
        // Changed on the screen, not saved: printed on the page, not used.
        vm.setPrinterPort(QStringLiteral("Bluetooth"));
        vm.setPrinterIp(QStringLiteral("10.255.255.1"));
        vm.setPrinterType(QStringLiteral("Inkjet"));
        QSignalSpy messages(&vm, &PrinterConfigurationViewModel::message);
        vm.printTestPage();
        QVERIFY(vm.printing());
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first(), (QList<QVariant>{QStringLiteral("Test page sent successfully!"), false}));
        QVERIFY(!vm.printing());
        // The printer keeps a job once the connection has closed on its side.
        QTRY_COMPARE(printer.jobs().size(), 1);
        const auto job = printer.decoded(0);
        const QString rule(48, QLatin1Char('-'));
        QCOMPARE(job.texts(),
            (QStringList{QStringLiteral("*** TEST PAGE ***"), QString(), rule, QStringLiteral("Printer Type: Inkjet"),
                QString(), QStringLiteral("Print Quality: High"), QString(), QStringLiteral("Paper Size: 58"),
                QString(), QStringLiteral("Port: Bluetooth"), QString(), QStringLiteral("Code Table: WPC1252 (16)"),
                QString(), QStringLiteral("àèéìòù €"), QString(), rule,
                QStringLiteral("Thank you for choosing Lirenza!"), QString(), QString(), QString(), QString(),
                QString(), QString(), QString(), QStringLiteral("<CUT>")}));
        QVERIFY(job.lines.first().style().bold);
        QCOMPARE(job.lines.first().style().align, 1);
        QVERIFY(printer.jobs().first().startsWith(QByteArray("\x1b@\x1bt\x10", 5)));
    }

    // The table and the TCP port chosen on the screen: the test page uses the
    // screen's table at once; receipts and the port follow Save.
    void codeTableAndTcpPort()
    {
        VirtualEscPosPrinter installationDefault;
        VirtualEscPosPrinter chosen;
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(installationDefault.port()));
        PrinterConfigurationViewModel vm(app());
        QCOMPARE(vm.codeTable(), QStringLiteral("16"));
        QCOMPARE(vm.tcpPort(), QString());
        QCOMPARE(vm.defaultTcpPort(), QString::number(installationDefault.port()));
        QStringList labels;
        for (const auto& entry : vm.codeTables())
            labels << entry.toMap().value(QStringLiteral("text")).toString();
        QCOMPARE(labels, (QStringList{"WPC1252 (16)", "PC858 (19)", "Nessuna"}));

        vm.setPrinterPort(QStringLiteral("WiFi"));
        vm.setPrinterIp(QStringLiteral("127.0.0.1"));
        vm.setCodeTable(QStringLiteral("19"));
        vm.setTcpPort(QStringLiteral(" %1 ").arg(chosen.port()));
        QSignalSpy messages(&vm, &PrinterConfigurationViewModel::message);
        vm.save();
        QCOMPARE(messages.takeFirst(), (QList<QVariant>{QStringLiteral("Configuration saved!"), false}));
        QCOMPARE(prefs().getInt(QStringLiteral("printer_tcp_port")), qint64(chosen.port()));
        QCOMPARE(str("printerCodeTable"), QStringLiteral("19"));

        vm.printTestPage();
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().at(1), false);
        QTRY_COMPARE(chosen.jobs().size(), 1); // the printer files the job when the connection ends
        QVERIFY(chosen.jobs().first().startsWith(QByteArray("\x1b@\x1bt\x13", 5)));
        const auto page = chosen.decoded(0);
        QVERIFY(page.texts().contains(QStringLiteral("Code Table: PC858 (19)")));
        QVERIFY(page.texts().contains(QStringLiteral("àèéìòù €")));

        // Not saved: the test page is encoded in the screen's table all the same.
        vm.setCodeTable(QStringLiteral("none"));
        vm.printTestPage();
        QTRY_COMPARE(messages.count(), 1);
        messages.clear();
        QTRY_COMPARE(chosen.jobs().size(), 2);
        QVERIFY(chosen.jobs().at(1).startsWith(QByteArray("\x1b@\x1b$", 4)));
        QCOMPARE(chosen.decoded(1).codeTables, QList<int>());
        QVERIFY(chosen.jobs().at(1).contains("\xe0\xe8\xe9\xec\xf2\xf9 EUR"));
        QCOMPARE(str("printerCodeTable"), QStringLiteral("19"));

        PrinterConfigurationViewModel reopened(app());
        QCOMPARE(reopened.codeTable(), QStringLiteral("19"));
        QCOMPARE(reopened.tcpPort(), QString::number(chosen.port()));

        // An empty field goes back to the installation's port.
        reopened.setTcpPort(QString());
        reopened.save();
        QCOMPARE(prefs().getInt(QStringLiteral("printer_tcp_port")), std::nullopt);
        QSignalSpy again(&reopened, &PrinterConfigurationViewModel::message);
        reopened.printTestPage();
        QTRY_COMPARE(again.count(), 1);
        QCOMPARE(again.first().at(1), false);
        QTRY_COMPARE(installationDefault.jobs().size(), 1);
        QCOMPARE(chosen.jobs().size(), 2);
    }

    void tcpPortRefused_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char* typed : {"0", "65536", "-1", "abc", "91 00", "9100.5"})
            QTest::newRow(typed) << QString::fromLatin1(typed);
    }
    void tcpPortRefused()
    {
        QFETCH(QString, typed);
        PrinterConfigurationViewModel vm(app());
        vm.setPrinterPort(QStringLiteral("WiFi"));
        vm.setTcpPort(typed);
        QSignalSpy messages(&vm, &PrinterConfigurationViewModel::message);
        vm.save();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first(),
            (QList<QVariant>{QStringLiteral("Porta TCP non valida: inserire un numero da 1 a 65535"), true}));
        // Nothing is saved.
        QCOMPARE(str("printerPort"), QStringLiteral("<missing>"));
        QCOMPARE(prefs().getInt(QStringLiteral("printer_tcp_port")), std::nullopt);
    }

    void testPageFailureMessage()
    {
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("Bluetooth"));
        PrinterConfigurationViewModel vm(app());
        QSignalSpy messages(&vm, &PrinterConfigurationViewModel::message);
        vm.printTestPage();
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first(),
            (QList<QVariant>{
                QStringLiteral("Error while printing test page: Exception: Unsupported printer port: Bluetooth"),
                true}));
    }

    void closedScreenShowsNothing()
    {
        VirtualEscPosPrinter printer;
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(printer.port()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        int shown = 0;
        {
            PrinterConfigurationViewModel vm(app());
            connect(&vm, &PrinterConfigurationViewModel::message, this, [&] { ++shown; });
            vm.printTestPage();
        }
        QTRY_COMPARE(printer.jobs().size(), 1); // the job still completes
        QCOMPARE(shown, 0);
    }

    void rtSettingsAreStoredAtOnce()
    {
        RtConfigurationViewModel vm(app().rtSettings());
        QCOMPARE(vm.selectedPrinter(), QStringLiteral("epson"));
        QVERIFY(!vm.usaRt());
        vm.setIpAddress(QStringLiteral("192.168.1."));
        QCOMPARE(str("rtIpAddress"), QStringLiteral("192.168.1."));
        vm.setIpAddress(QStringLiteral("192.168.1.9"));
        QCOMPARE(str("rtIpAddress"), QStringLiteral("192.168.1.9"));
        vm.setUsaRt(true);
        QCOMPARE(prefs().getBool(QStringLiteral("usaRT")), true);
        vm.setSelectedPrinter(QStringLiteral("edit"));
        QCOMPARE(str("selected_rt_printer"), QStringLiteral("edit"));
        RtConfigurationViewModel reopened(app().rtSettings());
        QCOMPARE(reopened.ipAddress(), QStringLiteral("192.168.1.9"));
        QVERIFY(reopened.usaRt());
        QCOMPARE(reopened.selectedPrinter(), QStringLiteral("edit"));
    }

    void testRtRefusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("usaRt");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("no address") << "   " << true << "Please enter the printer's IP address."
                                    << "red";
        QTest::newRow("RT off") << "127.0.0.1" << false << "RT is disabled. Enable 'Usa RT' to proceed."
                                << "orange";
    }
    void testRtRefusals()
    {
        QFETCH(QString, address);
        QFETCH(bool, usaRt);
        QFETCH(QString, text);
        QFETCH(QString, color);
        RtPrinterSimulator sim;
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(sim.port()));
        RtConfigurationViewModel vm(app().rtSettings());
        vm.setIpAddress(address);
        vm.setUsaRt(usaRt);
        QSignalSpy messages(&vm, &RtConfigurationViewModel::message);
        vm.testRt();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first(), (QList<QVariant>{text, color}));
        QVERIFY(!vm.testing());
        QCOMPARE(sim.connections(), 0);
    }

    void testRtPrintsTheTestReceipt()
    {
        RtPrinterSimulator sim;
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(sim.port()));
        RtConfigurationViewModel vm(app().rtSettings());
        vm.setUsaRt(true);
        vm.setSelectedPrinter(QStringLiteral("edit")); // the test speaks the framed protocol anyway
        vm.setIpAddress(QStringLiteral(" 127.0.0.1 "));
        QSignalSpy messages(&vm, &RtConfigurationViewModel::message);
        vm.testRt();
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 15000);
        QCOMPARE(messages.at(0),
            (QList<QVariant>{QStringLiteral("Sending command to printer at 127.0.0.1..."), QStringLiteral("blue")}));
        QCOMPARE(messages.at(1),
            (QList<QVariant>{QStringLiteral("Test receipt sent successfully!"), QStringLiteral("green")}));
        QCOMPARE(str("rtIpAddress"), QStringLiteral("127.0.0.1"));
        QCOMPARE(sim.commands().first(), QStringLiteral("1074"));
        QVERIFY(sim.commands().contains(QStringLiteral("1080;1*Coca-Cola*250*2")));
        QCOMPARE(sim.commands().last(), QStringLiteral("1087"));
    }

    void testRtFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("host name") << "cassa.local"
                                   << "Failed to send command: Exception: Invalid IP address: cassa.local";
        QTest::newRow("refused") << "127.0.0.1"
                                 << "Failed to send command: ";
    }
    void testRtFailures()
    {
        QFETCH(QString, address);
        QFETCH(QString, prefix);
        RtPrinterSimulator sim;
        sim.setMode(RtPrinterSimulator::Mode::Refuse);
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(sim.port()));
        RtConfigurationViewModel vm(app().rtSettings());
        vm.setUsaRt(true);
        vm.setIpAddress(address);
        QSignalSpy messages(&vm, &RtConfigurationViewModel::message);
        vm.testRt();
        QTRY_VERIFY(!vm.testing());
        const auto last = messages.last();
        QVERIFY2(last.at(0).toString().startsWith(prefix), qPrintable(last.at(0).toString()));
        QVERIFY(last.at(0).toString().size() > QStringLiteral("Failed to send command: ").size());
        QCOMPARE(last.at(1).toString(), QStringLiteral("red"));
    }

    // A printer that answers garbage to the status and to every command after
    // it: the screen says what was wrong, never that the test receipt went out.
    void testRtOnGarbageFails()
    {
        HostileTcpPeer peer(HostileTcpPeer::Behaviour::AnswersGarbage);
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(peer.port()));
        RtConfigurationViewModel vm(app().rtSettings());
        vm.setUsaRt(true);
        vm.setIpAddress(QStringLiteral("127.0.0.1"));
        QSignalSpy messages(&vm, &RtConfigurationViewModel::message);
        vm.testRt();
        QTRY_VERIFY(!vm.testing());
        QCOMPARE(messages.last(),
            (QList<QVariant>{QStringLiteral("Failed to send command: Exception: Risposta non valida dalla stampante RT "
                                            "(non inizia con STX): ")
                    + QString::fromLatin1(peer.garbage().toHex(' ')),
                QStringLiteral("red")}));
        QVERIFY(peer.connections() >= 1);
    }
};

QTEST_MAIN(TestPrintingViewModels)
#include "test_printing_view_models.moc"
