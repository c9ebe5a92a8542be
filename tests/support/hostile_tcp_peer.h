#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

// Takes connections and, when asked, keeps their descriptors without a
// socket object, so nothing ever reads them.
class UnreadPeerServer : public QTcpServer
{
public:
    bool keepUnread = false;
    ~UnreadPeerServer() override;
    int unread() const { return int(m_unread.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QList<qintptr> m_unread;
};

// A printer that misbehaves, on a loopback port, standing in for a receipt
// or RT printer in the tests of what the application makes of its answers.
// Every connection gets the same treatment:
//   NeverReads      the connection is taken but nothing is ever read: what is
//                   sent only fills the socket buffers
//   ReadsThenResets reads resetAfter bytes (10 unless set), then resets the connection
//   AnswersGarbage  answers garbage() at the first bytes read and closes; or,
//                   with setAnswerEveryRead, answers every read and stays open
//   ClosesLate      reads everything, answers nothing, closes after closeDelay
//                   (60 s unless set)
class HostileTcpPeer : public QObject
{
public:
    enum class Behaviour { NeverReads, ReadsThenResets, AnswersGarbage, ClosesLate };

    explicit HostileTcpPeer(Behaviour behaviour, QObject* parent = nullptr);
    ~HostileTcpPeer() override;

    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }

    void setResetAfter(int bytes) { m_resetAfter = bytes; }
    void setGarbage(const QByteArray& bytes) { m_garbage = bytes; }
    void setAnswerEveryRead(bool every) { m_answerEveryRead = every; }
    void setCloseDelay(std::chrono::milliseconds delay) { m_closeDelay = delay; }
    const QByteArray& garbage() const { return m_garbage; }

    // Connections taken, those never read included.
    int connections() const { return m_connections + m_server.unread(); }
    // Every byte read, from all connections in order.
    const QByteArray& received() const { return m_received; }

private:
    void handle(QTcpSocket* socket);

    Behaviour m_behaviour;
    UnreadPeerServer m_server;
    int m_resetAfter = 10;
    QByteArray m_garbage = QByteArrayLiteral("\x15??#x\xff");
    bool m_answerEveryRead = false;
    std::chrono::milliseconds m_closeDelay{60000};
    int m_connections = 0;
    QByteArray m_received;
    QList<int> m_held; // ClosesLate: descriptors that keep connections open
};
