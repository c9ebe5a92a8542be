#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <stdexcept>

class QTcpSocket;

// A socket failure; what() is the socket's own error text, or for a time-out
// a text that names the step, the peer and the bound.
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
    QString text() const { return QString::fromStdString(what()); }
};

// A step that did not end within its bound (the connection is still up,
// and was aborted).
class SocketTimeout : public SocketError
{
public:
    using SocketError::SocketError;
};

// Bounded TCP steps on QCoro's socket waits: every step ends after its
// time-out with a SocketError (the socket aborted), so no peer can hang the
// application.
namespace TcpIo
{
QCoro::Task<> connect(QTcpSocket& socket, QString host, quint16 port, std::chrono::milliseconds timeout);
// Writes everything and waits until the bytes have left the socket.
QCoro::Task<> writeAll(QTcpSocket& socket, QByteArray data, std::chrono::milliseconds timeout);
// Ends the sending direction; the peer reads end of stream.
void shutdownSend(QTcpSocket& socket);
// Everything the peer sends until it closes the connection.
QCoro::Task<QByteArray> readUntilClosed(QTcpSocket& socket, std::chrono::milliseconds timeout);
// At least count bytes (all that came, possibly more), or fewer when the
// peer ended the connection first; a SocketTimeout when the peer stays
// silent past the bound.
QCoro::Task<QByteArray> readAtLeast(QTcpSocket& socket, qsizetype count, std::chrono::milliseconds timeout);
// Closes our side and waits until the connection is down.
QCoro::Task<> close(QTcpSocket& socket, std::chrono::milliseconds timeout);
} // namespace TcpIo
