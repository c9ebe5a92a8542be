/*
 * Passes each job by the print tap before its transport, and picks that transport from the
 * settings.
 */
#include "printer_service.h"

#include "common/app_error.h"
#include "ethernet_printer_service.h"
#include "print_tap.h"
#include "printer_settings.h"
#include "spooler_printer_service.h"

QCoro::Task<> PrinterService::sendPrintData(QByteArray data)
{
    // Must come before the move below, which gives the bytes away.
    if (m_tap)
        emit m_tap->jobSent(data);
    return transmit(std::move(data));
}

// Port names match exactly, case included.
std::unique_ptr<PrinterService> getPrinterService(const PrinterSettings& settings, PrintTap& tap)
{
    const QString port = settings.port();
    std::unique_ptr<PrinterService> service;
    if (port == QLatin1String("USB"))
        service = std::make_unique<SpoolerPrinterService>(settings.spoolerChannel());
    else if (port == QLatin1String("WiFi"))
        service = std::make_unique<EthernetPrinterService>(settings.ipAddress(), settings.networkPort(),
            EthernetPrinterService::StatusCheck{settings.statusCheckEnabled(), PrinterSettings::statusTimeout()});
    else
        throw AppError(QStringLiteral("Unsupported printer port: ") + port);
    // Only the pointer is kept, so the tap must outlive the service.
    service->setTap(&tap);
    return service;
}
