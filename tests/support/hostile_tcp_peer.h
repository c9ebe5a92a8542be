#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

// A printer that misbehaves, on a loopback port, for the tests of what the
// application makes of its answers. Every connection gets the same treatment:
//   NeverReads      the connection is made (the kernel takes it) but nothing is
//                   ever read: what is sent only fills the socket buffers
//   ReadsThenResets reads resetAfter bytes (10 unless set), then resets the connection
//   AnswersGarbage  at the first bytes read, answers garbage() and closes
//   ClosesLate      reads everything, answers nothing, closes after closeDelay
//                   (60 s unless set)
class HostileTcpPeer : public QObject
{
public:
    enum class Behaviour { NeverReads, ReadsThenResets, AnswersGarbage, ClosesLate };

    explicit HostileTcpPeer(Behaviour behaviour, QObject* parent = nullptr);
    ~HostileTcpPeer() override;

    quint16 port() const { return m_port; }
    bool isListening() const { return m_port != 0; }

    void setResetAfter(int bytes) { m_resetAfter = bytes; }
    void setGarbage(const QByteArray& bytes) { m_garbage = bytes; }
    void setCloseDelay(std::chrono::milliseconds delay) { m_closeDelay = delay; }
    const QByteArray& garbage() const { return m_garbage; }

    // Connections accepted (NeverReads: none is ever accepted by the peer itself).
    int connections() const { return m_connections; }
    // Every byte read, from all connections in order.
    const QByteArray& received() const { return m_received; }

private:
    void handle(QTcpSocket* socket);

    Behaviour m_behaviour;
    QTcpServer m_server;
    int m_listener = -1; // NeverReads: a listening socket nobody accepts on
    quint16 m_port = 0;
    int m_resetAfter = 10;
    QByteArray m_garbage = QByteArrayLiteral("\x15??#x\xff");
    std::chrono::milliseconds m_closeDelay{60000};
    int m_connections = 0;
    QByteArray m_received;
    QList<int> m_held; // ClosesLate: descriptors that keep connections open
};
