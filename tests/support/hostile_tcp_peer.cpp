#include "hostile_tcp_peer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A zero linger makes the close a reset rather than an orderly end.
void resetConnection(QTcpSocket* socket)
{
    const linger reset{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
}

// Listens without ever accepting: the kernel completes the handshakes into
// the backlog, so a client connects and writes into buffers nobody reads.
int listenWithoutAccepting(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}
} // namespace

HostileTcpPeer::HostileTcpPeer(Behaviour behaviour, QObject* parent)
    : QObject(parent)
    , m_behaviour(behaviour)
{
    if (behaviour == Behaviour::NeverReads) {
        m_listener = listenWithoutAccepting(m_port);
        return;
    }
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            handle(socket);
    });
    if (m_server.listen(QHostAddress::LocalHost, 0))
        m_port = m_server.serverPort();
}

HostileTcpPeer::~HostileTcpPeer()
{
    if (m_listener >= 0)
        ::close(m_listener);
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
        if (held >= 0) {
            m_held.append(held);
            QTimer::singleShot(m_closeDelay, this, [this, held] {
                if (m_held.removeOne(held))
                    ::close(held);
            });
        }
    } else if (m_behaviour == Behaviour::ReadsThenResets) {
        // Only what is wanted leaves the kernel: the rest is lost in the reset.
        socket->setReadBufferSize(m_resetAfter);
    }
    auto* taken = new int(0);
    connect(socket, &QObject::destroyed, [taken] { delete taken; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, taken] {
        if (m_behaviour == Behaviour::ReadsThenResets) {
            const QByteArray bytes = socket->read(m_resetAfter - *taken);
            *taken += int(bytes.size());
            m_received += bytes;
            if (*taken >= m_resetAfter)
                resetConnection(socket);
            return;
        }
        const QByteArray bytes = socket->readAll();
        const bool first = *taken == 0 && !bytes.isEmpty();
        *taken += int(bytes.size());
        m_received += bytes;
        if (m_behaviour == Behaviour::AnswersGarbage && first) {
            socket->write(m_garbage);
            socket->disconnectFromHost();
        }
    });
}
