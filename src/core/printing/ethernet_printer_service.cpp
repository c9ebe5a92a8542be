#include "ethernet_printer_service.h"

#include "common/app_error.h"
#include "net/tcp_io.h"
#include "printing_log.h"

#include <QDebug>
#include <QTcpSocket>

using namespace std::chrono_literals;

EthernetPrinterService::EthernetPrinterService(QString address, quint16 port)
    : m_address(std::move(address))
    , m_port(port)
{
}

QCoro::Task<> EthernetPrinterService::connectToPrinter()
{
    qCDebug(lcPrinting).noquote() << "Attempting to connect to printer at"
                                  << QStringLiteral("%1:%2").arg(m_address).arg(m_port);
    co_return;
}

QCoro::Task<> EthernetPrinterService::transmit(QByteArray data)
{
    QTcpSocket socket;
    try {
        co_await TcpIo::connect(socket, m_address, m_port, 3s);
        // Writing and closing are bounded too; a printer that stops reading
        // must not hold the job forever.
        co_await TcpIo::writeAll(socket, data, 10s);
        co_await TcpIo::close(socket, 10s);
    } catch (const SocketError& e) {
        throw AppError(QStringLiteral("Failed to send data to printer: ") + e.text());
    }
    qCDebug(lcPrinting).noquote() << "Print data sent to" << QStringLiteral("%1:%2").arg(m_address).arg(m_port);
}
