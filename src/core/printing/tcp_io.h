#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <stdexcept>

class QTcpSocket;

// A socket failure; what() is the socket's own error text.
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
    QString text() const { return QString::fromStdString(what()); }
};

// Wakes a waiting coroutine whenever something it watches may have changed.
class Wakeup : public QObject
{
    Q_OBJECT
public:
    void fire() { emit fired(); }
signals:
    void fired();
};

// Bounded socket steps for printers: every wait ends after its time-out with
// a SocketError, so no printer can hang the application.
namespace TcpIo
{
// Resumes when pred() holds (re-checked each time wake fires); false when the
// time-out passed first.
QCoro::Task<bool> waitUntil(Wakeup& wake, std::function<bool()> pred, std::chrono::milliseconds timeout);

QCoro::Task<> connect(QTcpSocket& socket, QString host, quint16 port, std::chrono::milliseconds timeout);
// Writes everything and waits until the bytes have left the socket.
QCoro::Task<> writeAll(QTcpSocket& socket, QByteArray data, std::chrono::milliseconds timeout);
// Ends the sending direction; the peer reads end of stream.
void shutdownSend(QTcpSocket& socket);
// Everything the peer sends until it closes the connection.
QCoro::Task<QByteArray> readUntilClosed(QTcpSocket& socket, std::chrono::milliseconds timeout);
// Closes our side and waits until the connection is down.
QCoro::Task<> close(QTcpSocket& socket, std::chrono::milliseconds timeout);
} // namespace TcpIo
