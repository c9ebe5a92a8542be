#include "printer_service.h"

#include "common/app_error.h"
#include "ethernet_printer_service.h"
#include "print_tap.h"
#include "printer_settings.h"
#include "spooler_printer_service.h"
#include "storage/preference_store.h"

QCoro::Task<> PrinterService::sendPrintData(QByteArray data)
{
    emit PrintTap::instance().jobSent(data);
    return transmit(std::move(data));
}

quint16 networkPrinterPort()
{
    const auto stored = PreferenceStore::instance().getInt(PrinterSettings::tcpPortKey());
    if (stored && *stored > 0 && *stored < 65536)
        return quint16(*stored);
    return PrinterSettings::installationTcpPort();
}

QCoro::Task<std::unique_ptr<PrinterService>> getPrinterService()
{
    auto& prefs = PreferenceStore::instance();
    const QString port = prefs.getString(QStringLiteral("printerPort")).value_or(QStringLiteral("USB"));
    if (port == QLatin1String("USB"))
        co_return std::make_unique<SpoolerPrinterService>();
    if (port == QLatin1String("WiFi"))
        co_return std::make_unique<EthernetPrinterService>(
            prefs.getString(QStringLiteral("printer_ip")).value_or(QString()), networkPrinterPort(),
            EthernetPrinterService::StatusCheck{
                PrinterSettings::statusCheckEnabled(), PrinterSettings::statusTimeout()});
    throw AppError(QStringLiteral("Unsupported printer port: ") + port);
}
