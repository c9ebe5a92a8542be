#pragma once

#include "esc_pos_generator.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The settings screen's test page, always 80 mm wide; it reports the
// screen's choices, saved or not, and is encoded in the chosen table, whose
// accented letters and euro sign it prints for the installer to check.
QByteArray buildTestPage(const QString& printerType, const QString& printQuality, const QString& paperSize,
    const QString& port, CodeTable table);

class UniversalPrinterService;

// Prints the test page over the stored transport.
QCoro::Task<> printTestPage(UniversalPrinterService& printing, QString printerType, QString printQuality,
    QString paperSize, QString port, CodeTable table);
