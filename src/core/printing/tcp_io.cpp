/*
 * Turns QTcpSocket's signals into awaitable steps with a time limit. Each step creates its own
 * Wakeup, lets watch() tie it to the socket, starts the operation and leaves waitUntil() to
 * re-check a condition whenever something changes. A time-out aborts the socket; other failures
 * carry its error text.
 */
#include "tcp_io.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <QTimer>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace TcpIo
{

// Callers create the task in a statement of its own and then await it: GCC 12
// destroys a closure that is converted to an argument inside a co_await
// operand twice.
QCoro::Task<bool> waitUntil(Wakeup& wake, std::function<bool()> pred, std::chrono::milliseconds timeout)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // The time-out fires the same signal as the socket, so the loop has a single thing to wait
    // for.
    QObject::connect(&timer, &QTimer::timeout, &wake, &Wakeup::fire);
    timer.start(timeout);
    while (!pred()) {
        // Tested after pred(), so a condition fulfilled just as the time ran out still counts as
        // success.
        if (!timer.isActive())
            co_return false;
        co_await qCoro(&wake, &Wakeup::fired);
    }
    co_return true;
}

namespace
{
// Wakes on every state change, error, read and write of the socket.
void watch(Wakeup& wake, QTcpSocket& socket, bool* failed)
{
    // Wakeup is the receiver of each connection, so they end with the step that owns it and cannot
    // touch its failed flag later.
    QObject::connect(&socket, &QAbstractSocket::stateChanged, &wake, &Wakeup::fire);
    QObject::connect(&socket, &QIODevice::readyRead, &wake, &Wakeup::fire);
    QObject::connect(&socket, &QIODevice::bytesWritten, &wake, &Wakeup::fire);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &wake, [&wake, failed](QAbstractSocket::SocketError e) {
        // The peer closing the connection is the expected end for readUntilClosed(), so it wakes
        // the waiter without counting as a failure.
        if (e != QAbstractSocket::RemoteHostClosedError)
            *failed = true;
        wake.fire();
    });
}

SocketError timedOut(QTcpSocket& socket)
{
    // Drops the connection at once along with unsent data; a graceful close might itself wait on
    // the silent peer.
    socket.abort();
    return SocketError(QStringLiteral("Connection timed out"));
}
} // namespace

QCoro::Task<> connect(QTcpSocket& socket, QString host, quint16 port, std::chrono::milliseconds timeout)
{
    Wakeup wake;
    bool failed = false;
    watch(wake, socket, &failed);
    socket.connectToHost(host, port);
    auto waiting = waitUntil(
        wake, [&] { return failed || socket.state() == QAbstractSocket::ConnectedState; }, timeout);

    const bool done = co_await std::move(waiting);
    if (!done)
        throw timedOut(socket);
    if (socket.state() != QAbstractSocket::ConnectedState)
        throw SocketError(socket.errorString());
}

QCoro::Task<> writeAll(QTcpSocket& socket, QByteArray data, std::chrono::milliseconds timeout)
{
    Wakeup wake;
    bool failed = false;
    watch(wake, socket, &failed);
    // Data larger than the system accepts at once stays in Qt's buffer; bytesToWrite() counts what
    // remains there.
    if (socket.write(data) != data.size())
        throw SocketError(socket.errorString());
    socket.flush();
    auto waiting = waitUntil(
        wake, [&] { return failed || socket.bytesToWrite() == 0 || socket.state() != QAbstractSocket::ConnectedState; },
        timeout);

    const bool done = co_await std::move(waiting);
    if (!done)
        throw timedOut(socket);
    // A connection lost with bytes still pending is an error even if the peer closed it normally.
    if (failed || socket.bytesToWrite() > 0)
        throw SocketError(socket.errorString());
}

// Call it after writeAll(): bytes still in Qt's buffer could no longer be sent. Only the system
// socket is told, so Qt still considers it connected and reading goes on.
void shutdownSend(QTcpSocket& socket)
{
    const auto fd = socket.socketDescriptor();
    if (fd == -1)
        return;
#ifdef _WIN32
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
}

QCoro::Task<QByteArray> readUntilClosed(QTcpSocket& socket, std::chrono::milliseconds timeout)
{
    Wakeup wake;
    bool failed = false;
    watch(wake, socket, &failed);
    QByteArray received;
    auto waiting = waitUntil(
        wake,
        [&] {
            // Reads before testing the state, so data arriving together with the close is kept.
            received += socket.readAll();
            return failed || socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeout);
    const bool done = co_await std::move(waiting);
    if (!done)
        throw timedOut(socket);
    if (failed)
        throw SocketError(socket.errorString());
    received += socket.readAll();
    co_return received;
}

QCoro::Task<> close(QTcpSocket& socket, std::chrono::milliseconds timeout)
{
    Wakeup wake;
    bool failed = false;
    watch(wake, socket, &failed);
    socket.disconnectFromHost();
    // A socket that is already down satisfies this at once.
    auto waiting = waitUntil(
        wake, [&] { return failed || socket.state() == QAbstractSocket::UnconnectedState; }, timeout);

    const bool done = co_await std::move(waiting);
    if (!done)
        throw timedOut(socket);
    if (failed)
        throw SocketError(socket.errorString());
}

} // namespace TcpIo
