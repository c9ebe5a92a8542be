#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <memory>

class PrinterSettings;
class PrintTap;

// How one print job reaches the receipt printer. An object serves one job:
// connectToPrinter() once, then sendPrintData() with the whole job.
class PrinterService
{
public:
    virtual ~PrinterService() = default;
    virtual QCoro::Task<> connectToPrinter() = 0;
    // Shows the job to the print tap (when given), then hands it to the
    // transport: every job of every transport passes here, so the on-screen
    // preview sees them all.
    QCoro::Task<> sendPrintData(QByteArray data);
    void setTap(PrintTap* tap) { m_tap = tap; }

protected:
    virtual QCoro::Task<> transmit(QByteArray data) = 0;

private:
    PrintTap* m_tap = nullptr;
};

// The transport of the "printerPort" setting ("USB" when missing): "USB"
// prints through the system spooler, "WiFi" over TCP to "printer_ip" on the
// settings' network port. Any other port fails with "Unsupported printer
// port: " + the port. Its jobs pass the tap.
std::unique_ptr<PrinterService> getPrinterService(const PrinterSettings& settings, PrintTap& tap);
