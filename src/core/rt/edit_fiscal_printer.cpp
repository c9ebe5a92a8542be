/*
 * Sends the fiscal close over a short-lived connection and turns a failed exchange into a text
 * instead of an exception. The text is kept outside the socket's block, so the connection is gone
 * before the problem is logged and the closing pause begins.
 */
#include "edit_fiscal_printer.h"

#include "common/app_error.h"
#include "net/tcp_io.h"
#include "rt_log.h"
#include "storage/error_log.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>

using namespace std::chrono_literals;

EditFiscalPrinter::EditFiscalPrinter(QHostAddress address, quint16 port)
    : m_address(std::move(address))
    , m_port(port)
{
}

QCoro::Task<std::optional<QString>> EditFiscalPrinter::sendRawCommand(bool* connected)
{
    QString problem;
    {
        QTcpSocket socket;
        QElapsedTimer clock;
        clock.start();
        try {
            // One 5 s budget for the whole exchange.
            co_await TcpIo::connect(socket, m_address.toString(), m_port, 5s);
            if (connected)
                *connected = true;
            co_await TcpIo::writeAll(socket, QByteArrayLiteral("1F\n"), 5s);
            // If connecting and writing took 1200 ms, 3800 ms remain for reading. The floor of 1
            // ms keeps the time-out positive once 5000 ms are used up.
            const auto left = std::max<qint64>(1, 5000 - clock.elapsed());
            co_await TcpIo::readUntilClosed(socket, std::chrono::milliseconds(left));
        } catch (const std::exception& e) {
            problem = errorText(e);
        }
        socket.abort();
    }
    if (!problem.isEmpty()) {
        qCWarning(lcRt).noquote() << "Comando alla stampante RT non inviato:" << problem;
        logErrorToFile(QStringLiteral("Error sending command: ") + problem, std::nullopt);
    }
    // The pause follows success and failure alike.
    co_await QCoro::sleepFor(300ms);
    co_return problem.isEmpty() ? std::nullopt : std::optional<QString>(problem);
}
