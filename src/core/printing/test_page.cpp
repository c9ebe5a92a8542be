/*
 * Lays out a page with the printer choices it is given and sends it over a freshly connected
 * printer.
 */
#include "test_page.h"

#include "esc_pos_generator.h"
#include "printer_service.h"
#include "printer_settings.h"
#include "universal_printer_service.h"

QByteArray buildTestPage(const QString& printerType, const QString& printQuality, const QString& paperSize,
    const QString& port, CodeTable table)
{
    // paperSize is only printed as text; the layout stays at 80 mm whatever it says.
    EscPosGenerator g(PaperSize::Mm80, table);
    g.text(QStringLiteral("*** TEST PAGE ***\n"), {.align = PosAlign::Center, .bold = true});
    g.hr();
    g.text(QStringLiteral("Printer Type: ") + printerType + QLatin1Char('\n'));
    g.text(QStringLiteral("Print Quality: ") + printQuality + QLatin1Char('\n'));
    g.text(QStringLiteral("Paper Size: ") + paperSize + QLatin1Char('\n'));
    g.text(QStringLiteral("Port: ") + port + QLatin1Char('\n'));
    g.text(QStringLiteral("Code Table: ") + PrinterSettings::codeTableLabel(table) + QLatin1Char('\n'));
    // These accented letters and the euro sign lie outside ASCII, so a wrong code table shows up
    // here.
    g.text(QStringLiteral("àèéìòù €\n"));
    g.hr();
    g.text(QStringLiteral("Thank you for choosing Lirenza!\n\n"), {.align = PosAlign::Center});
    g.cut();
    return g.bytes();
}

QCoro::Task<> printTestPage(UniversalPrinterService& printing, QString printerType, QString printQuality,
    QString paperSize, QString port, CodeTable table)
{
    // The port argument plays no part in this connection, which follows the stored settings.
    auto service = co_await printing.connectedPrinter();
    co_await service->sendPrintData(buildTestPage(printerType, printQuality, paperSize, port, table));
}
