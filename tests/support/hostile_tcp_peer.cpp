#include "hostile_tcp_peer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A zero linger makes the close a reset rather than an orderly end, as a
// printer that drops the job does.
void resetConnection(QTcpSocket* socket)
{
    const linger reset{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
}
} // namespace

UnreadPeerServer::~UnreadPeerServer()
{
    for (const qintptr descriptor : m_unread)
        ::close(int(descriptor));
}

void UnreadPeerServer::incomingConnection(qintptr descriptor)
{
    if (!keepUnread) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    m_unread << descriptor;
}

HostileTcpPeer::HostileTcpPeer(Behaviour behaviour, QObject* parent)
    : QObject(parent)
    , m_behaviour(behaviour)
{
    m_server.keepUnread = behaviour == Behaviour::NeverReads;
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            handle(socket);
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

HostileTcpPeer::~HostileTcpPeer()
{
    for (int held : m_held)
        ::close(held);
}

void HostileTcpPeer::handle(QTcpSocket* socket)
{
    ++m_connections;
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (m_behaviour == Behaviour::ClosesLate) {
        // Qt closes a socket once the peer has finished sending; a duplicate
        // of the descriptor keeps the connection open until the delay is over.
        const int held = ::dup(int(socket->socketDescriptor()));
        if (held >= 0)
            m_held.append(held);
        QTimer::singleShot(m_closeDelay, this, [this, held, alive = QPointer<QTcpSocket>(socket)] {
            if (alive) {
                m_received += alive->readAll();
                alive->disconnectFromHost();
            }
            if (m_held.removeOne(held))
                ::close(held);
        });
    } else if (m_behaviour == Behaviour::ReadsThenResets) {
        // Only what is wanted leaves the kernel: the rest is lost in the reset.
        socket->setReadBufferSize(m_resetAfter);
    }
    auto* taken = new int(0);
    connect(socket, &QObject::destroyed, [taken] { delete taken; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, taken] {
        if (m_behaviour == Behaviour::ReadsThenResets) {
            if (*taken >= m_resetAfter)
                return; // the reset is on its way
            const QByteArray bytes = socket->read(m_resetAfter - *taken);
            *taken += int(bytes.size());
            m_received += bytes;
            // From the event loop: not inside the socket's own notification.
            if (*taken >= m_resetAfter)
                QTimer::singleShot(0, socket, [socket] { resetConnection(socket); });
            return;
        }
        const QByteArray bytes = socket->readAll();
        const bool first = *taken == 0 && !bytes.isEmpty();
        *taken += int(bytes.size());
        m_received += bytes;
        if (m_behaviour != Behaviour::AnswersGarbage || bytes.isEmpty())
            return;
        if (m_answerEveryRead) {
            socket->write(m_garbage);
        } else if (first) {
            socket->write(m_garbage);
            socket->disconnectFromHost();
        }
    });
}
