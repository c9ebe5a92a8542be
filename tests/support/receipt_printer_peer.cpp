#include "receipt_printer_peer.h"

#include <QTcpSocket>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{
// Closes with a reset rather than an orderly end, as a printer that drops
// the job does (zero linger time).
void resetConnection(QTcpSocket* socket)
{
#ifndef Q_OS_WIN
    struct linger hard {
        1, 0
    };
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
    socket->abort();
}
} // namespace

UnreadPeerServer::~UnreadPeerServer()
{
#ifndef Q_OS_WIN
    for (const qintptr descriptor : m_unread)
        ::close(int(descriptor));
#endif
}

void UnreadPeerServer::incomingConnection(qintptr descriptor)
{
    if (!keepUnread) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    m_unread << descriptor;
}

ReceiptPrinterPeer::ReceiptPrinterPeer(
    Kind kind, int readBeforeReset, std::chrono::milliseconds closeDelay, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_readBeforeReset(readBeforeReset)
    , m_closeDelay(closeDelay)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            take(socket);
    });
    m_server.keepUnread = kind == Kind::NeverReads;
    m_server.listen(QHostAddress::LocalHost, 0);
}

ReceiptPrinterPeer::~ReceiptPrinterPeer() = default;

void ReceiptPrinterPeer::take(QTcpSocket* socket)
{
    ++m_connections;
    socket->setParent(this);
    switch (m_kind) {
    case Kind::ResetAfterRead:
        // A small read buffer keeps the rest in the kernel, unread, so the
        // close is a reset as on a printer that gives up mid-job.
        socket->setReadBufferSize(m_readBeforeReset);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_received += socket->read(m_readBeforeReset);
            socket->disconnect(this);
            // From the event loop: not inside the socket's own notification.
            QTimer::singleShot(0, this, [this, socket] {
                resetConnection(socket);
                socket->deleteLater();
                emit connectionEnded();
            });
        });
        break;
    case Kind::NeverReads: // kept by the server as a bare descriptor
        break;
    case Kind::AnswersGarbage:
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_received += socket->readAll();
            socket->write(QByteArrayLiteral("\xff\x00"));
        });
        break;
    case Kind::ClosesLate:
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { m_received += socket->readAll(); });
        QTimer::singleShot(m_closeDelay, socket, [this, socket] {
            m_received += socket->readAll();
            socket->disconnectFromHost();
            socket->deleteLater();
            emit connectionEnded();
        });
        break;
    }
}
