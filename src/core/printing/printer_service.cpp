#include "printer_service.h"

#include "common/app_error.h"
#include "ethernet_printer_service.h"
#include "spooler_printer_service.h"
#include "storage/installation_settings.h"
#include "storage/preference_store.h"

quint16 networkPrinterPort()
{
    bool ok = false;
    const int port
        = InstallationSettings::value(QStringLiteral("printer/port"), "LIRENZA_PRINTER_PORT", QStringLiteral("9100"))
              .toInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : quint16(9100);
}

QCoro::Task<std::unique_ptr<PrinterService>> getPrinterService()
{
    auto& prefs = PreferenceStore::instance();
    const QString port = prefs.getString(QStringLiteral("printerPort")).value_or(QStringLiteral("USB"));
    if (port == QLatin1String("USB"))
        co_return std::make_unique<SpoolerPrinterService>();
    if (port == QLatin1String("WiFi"))
        co_return std::make_unique<EthernetPrinterService>(
            prefs.getString(QStringLiteral("printer_ip")).value_or(QString()), networkPrinterPort());
    throw AppError(QStringLiteral("Unsupported printer port: ") + port);
}
