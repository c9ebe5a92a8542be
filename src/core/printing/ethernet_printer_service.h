#pragma once

#include "printer_service.h"

#include <QString>
#include <chrono>

// A network receipt printer: each job opens its own TCP connection, writes
// the bytes and closes it. With the status check on, the printer's
// real-time status is asked after the job and its answer read back before
// the connection closes.
class EthernetPrinterService : public PrinterService
{
public:
    struct StatusCheck {
        bool enabled = false;
        std::chrono::milliseconds timeout{3000};
    };

    // Without the status check.
    explicit EthernetPrinterService(QString address, quint16 port = 9100);
    EthernetPrinterService(QString address, quint16 port, StatusCheck status);

    QCoro::Task<> connectToPrinter() override;

    const QString& address() const { return m_address; }
    quint16 port() const { return m_port; }
    bool checksStatus() const { return m_status.enabled; }

protected:
    // A connection that cannot be made fails with "Failed to send data to
    // printer: " + the socket's error. Once connected, a job that is not all
    // taken, or a status that stops printing, fails with a PrintFailure.
    QCoro::Task<> transmit(QByteArray data) override;

private:
    QString m_address;
    quint16 m_port;
    StatusCheck m_status;
};
