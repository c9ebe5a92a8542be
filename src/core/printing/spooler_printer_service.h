#pragma once

#include "printer_service.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

// A failure reported by the system spooler, with its own message.
class SpoolerError : public std::runtime_error
{
public:
    explicit SpoolerError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// The system side of the spooler transport: WinSpool on Windows, a CUPS raw
// job elsewhere. Both hand the bytes unchanged to the default printer.
class SpoolerChannel
{
public:
    virtual ~SpoolerChannel() = default;
    // The name of the default printer; SpoolerError when there is none.
    virtual QCoro::Task<QString> connectToDefaultPrinter() = 0;
    // One raw document with exactly these bytes; SpoolerError on failure.
    virtual QCoro::Task<> printBytes(QByteArray data) = 0;

    // The platform's channel.
    static std::unique_ptr<SpoolerChannel> create();
};

// The "USB" setting: the job goes to the system's default printer through
// its print spooler.
class SpoolerPrinterService : public PrinterService
{
public:
    explicit SpoolerPrinterService(std::unique_ptr<SpoolerChannel> channel = SpoolerChannel::create());

    // At most 3 s; "Windows USB printer connect error: " + the spooler's
    // message on failure, a time-out error when the spooler does not answer.
    QCoro::Task<> connectToPrinter() override;
    const QString& printerName() const { return m_printerName; }

protected:
    // "Print failed: " + the spooler's message on failure.
    QCoro::Task<> transmit(QByteArray data) override;

private:
    std::shared_ptr<SpoolerChannel> m_channel;
    QString m_printerName;
};
