#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The settings screen's test page, always 80 mm wide; it reports the
// screen's choices, saved or not.
QByteArray buildTestPage(
    const QString& printerType, const QString& printQuality, const QString& paperSize, const QString& port);

// Prints the test page over the stored transport (getPrinterService).
QCoro::Task<> printTestPage(QString printerType, QString printQuality, QString paperSize, QString port);
