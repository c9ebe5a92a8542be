#include "tcp_io.h"

#include "common/wakeup.h"
#include "net_log.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace std::chrono_literals;

namespace TcpIo
{
namespace
{
QString boundText(std::chrono::milliseconds bound)
{
    if (bound.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(bound.count() / 1000);
    return QStringLiteral("%1 ms").arg(bound.count());
}

QString peerText(const QTcpSocket& socket)
{
    return QStringLiteral("%1:%2")
        .arg(socket.peerName().isEmpty() ? socket.peerAddress().toString() : socket.peerName())
        .arg(socket.peerPort());
}

// Aborts the exchange and names what did not happen in time.
SocketTimeout timedOut(QTcpSocket& socket, const QString& what, std::chrono::milliseconds bound)
{
    const QString text = QStringLiteral("Time-out: %1 %2 entro %3").arg(what, peerText(socket), boundText(bound));
    qCDebug(lcNet).noquote() << text;
    socket.abort();
    return SocketTimeout(text);
}

// What is left of the deadline, at least 1 ms: QCoro reads -1 as "no bound".
std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

// The peer ending the connection is how an exchange finishes, not a failure.
bool failed(const QTcpSocket& socket)
{
    const auto error = socket.error();
    return error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::RemoteHostClosedError;
}
} // namespace

QCoro::Task<> connect(QTcpSocket& socket, QString host, quint16 port, std::chrono::milliseconds timeout)
{
    // waitForConnected watches only for success; a refused connection must
    // end the wait at once with its own error, so a failure fires it too.
    Wakeup settled;
    QObject::connect(&socket, &QAbstractSocket::connected, &settled, &Wakeup::fire);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &settled, &Wakeup::fire);
    socket.connectToHost(host, port);
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
        const auto outcome = co_await qCoro(&settled, &Wakeup::fired, timeout);
        if (!outcome && socket.state() != QAbstractSocket::ConnectedState) {
            const QString text = QStringLiteral("Time-out: nessuna connessione a %1:%2 entro %3")
                                     .arg(host)
                                     .arg(port)
                                     .arg(boundText(timeout));
            socket.abort();
            throw SocketError(text);
        }
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        throw SocketError(socket.errorString());
}

QCoro::Task<> writeAll(QTcpSocket& socket, QByteArray data, std::chrono::milliseconds timeout)
{
    if (socket.write(data) != data.size())
        throw SocketError(socket.errorString());
    const QDeadlineTimer deadline(timeout);
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw SocketError(socket.errorString());
        const auto written = co_await qCoro(socket).waitForBytesWritten(left(deadline));
        if (!written && socket.state() == QAbstractSocket::ConnectedState)
            throw timedOut(socket, QStringLiteral("dati non accettati da"), timeout);
        // A connection that ended (even by the peer's close) while bytes were
        // still waiting dropped them: they may never have reached the peer.
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw SocketError(socket.errorString());
    }
    if (failed(socket))
        throw SocketError(socket.errorString());
}

void shutdownSend(QTcpSocket& socket)
{
    const auto fd = socket.socketDescriptor();
    if (fd == -1)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
}

QCoro::Task<QByteArray> readUntilClosed(QTcpSocket& socket, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QByteArray received;
    for (;;) {
        received += socket.readAll();
        const auto state = socket.state();
        if (state == QAbstractSocket::UnconnectedState)
            break;
        if (state == QAbstractSocket::ConnectedState) {
            // Resumes on data, on the connection going down, or at the bound.
            const bool ready = co_await qCoro(socket).waitForReadyRead(left(deadline));
            if (!ready && socket.state() == QAbstractSocket::ConnectedState)
                throw timedOut(socket, QStringLiteral("nessuna risposta da"), timeout);
        } else {
            // Closing: our last bytes are still going out.
            const bool down = co_await qCoro(socket).waitForDisconnected(left(deadline));
            if (!down && socket.state() != QAbstractSocket::UnconnectedState)
                throw timedOut(socket, QStringLiteral("connessione non chiusa da"), timeout);
        }
    }
    if (failed(socket))
        throw SocketError(socket.errorString());
    received += socket.readAll();
    co_return received;
}

QCoro::Task<QByteArray> readAtLeast(QTcpSocket& socket, qsizetype count, std::chrono::milliseconds timeout)
{
    // One wake-up per wait, from whichever comes first: data, the connection
    // going down, or the bound. Several of them come in one turn of the event
    // loop (the last data and the close), and a second wake-up of the same
    // wait would resume it twice.
    Wakeup arrived;
    bool woke = false;
    bool expired = false;
    const auto wake = [&arrived, &woke] {
        if (!std::exchange(woke, true))
            arrived.fire();
    };
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &arrived, [&expired, wake] {
        expired = true;
        wake();
    });
    QObject::connect(&socket, &QIODevice::readyRead, &arrived, wake);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &arrived, wake);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &arrived, wake);
    bound.start(timeout);
    QByteArray received = socket.readAll();
    while (received.size() < count && socket.state() == QAbstractSocket::ConnectedState && !expired) {
        woke = false;
        co_await qCoro(&arrived, &Wakeup::fired);
        received += socket.readAll();
    }
    received += socket.readAll();
    if (received.size() < count && socket.state() == QAbstractSocket::ConnectedState)
        throw timedOut(socket, QStringLiteral("nessuna risposta da"), timeout);
    co_return received;
}

QCoro::Task<> close(QTcpSocket& socket, std::chrono::milliseconds timeout)
{
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        const bool down = co_await qCoro(socket).waitForDisconnected(timeout);
        if (!down && socket.state() != QAbstractSocket::UnconnectedState)
            throw timedOut(socket, QStringLiteral("connessione non chiusa con"), timeout);
    }
    if (failed(socket))
        throw SocketError(socket.errorString());
}

} // namespace TcpIo
