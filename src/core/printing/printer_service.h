#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <memory>

// How one print job reaches the receipt printer. An object serves one job:
// connectToPrinter() once, then sendPrintData() with the whole job.
class PrinterService
{
public:
    virtual ~PrinterService() = default;
    virtual QCoro::Task<> connectToPrinter() = 0;
    // Shows the job to PrintTap, then hands it to the transport: every job of
    // every transport passes here, so the on-screen preview sees them all.
    QCoro::Task<> sendPrintData(QByteArray data);

protected:
    virtual QCoro::Task<> transmit(QByteArray data) = 0;
};

// The transport of the stored "printerPort" setting ("USB" when missing):
// "USB" prints through the system spooler, "WiFi" over TCP to "printer_ip".
// Any other port fails with "Unsupported printer port: " + the port.
QCoro::Task<std::unique_ptr<PrinterService>> getPrinterService();

// TCP port of network receipt printers: the port stored from the printer
// screen, else the installation setting printer/port (LIRENZA_PRINTER_PORT),
// 9100 by default.
quint16 networkPrinterPort();
