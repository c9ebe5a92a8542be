#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <chrono>

#include <QList>

class QTcpSocket;

// Listens and, when asked, keeps the accepted descriptors without a socket
// object, so nothing ever reads them.
class UnreadPeerServer : public QTcpServer
{
    Q_OBJECT
public:
    bool keepUnread = false;
    ~UnreadPeerServer() override;
    int unread() const { return int(m_unread.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QList<qintptr> m_unread;
};

// A peer on a loopback port that takes connections the way a broken or
// misbehaving printer does, standing in for a receipt or RT printer.
class ReceiptPrinterPeer : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        ResetAfterRead, // reads a few bytes, then resets the connection
        NeverReads, // accepts and reads nothing, keeping the connection open
        ClosesLate, // reads everything, answers nothing, closes after a delay
        AnswersGarbage, // reads everything and answers each read with bytes that mean nothing
    };

    // readBeforeReset: bytes ResetAfterRead takes; closeDelay: how long
    // ClosesLate keeps each connection.
    explicit ReceiptPrinterPeer(Kind kind, int readBeforeReset = 10,
        std::chrono::milliseconds closeDelay = std::chrono::milliseconds(60000), QObject* parent = nullptr);
    ~ReceiptPrinterPeer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // Connections taken, and the bytes read from all of them.
    int connections() const { return m_connections + m_server.unread(); }
    const QByteArray& received() const { return m_received; }

signals:
    // A connection was ended by this peer (reset or closed).
    void connectionEnded();

private:
    void take(QTcpSocket* socket);

    Kind m_kind;
    int m_readBeforeReset;
    std::chrono::milliseconds m_closeDelay;
    UnreadPeerServer m_server;
    int m_connections = 0;
    QByteArray m_received;
};
