#pragma once

#include "printer_service.h"

#include <QString>

// A network receipt printer: each job opens its own TCP connection, writes
// the bytes and closes it. Nothing is read back.
class EthernetPrinterService : public PrinterService
{
public:
    explicit EthernetPrinterService(QString address, quint16 port = 9100);

    QCoro::Task<> connectToPrinter() override;

    const QString& address() const { return m_address; }
    quint16 port() const { return m_port; }

protected:
    // Fails with "Failed to send data to printer: " + the socket's error.
    QCoro::Task<> transmit(QByteArray data) override;

private:
    QString m_address;
    quint16 m_port;
};
