#include "net/tcp_io.h"
#include "rt/epson_fiscal_printer.h"
#include "support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using testsupport::runTask;
using namespace std::chrono_literals;

namespace
{
// A peer that accepts every connection and then does nothing: it never
// reads, never answers and never closes.
class MutePeer
{
public:
    MutePeer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                s->setReadBufferSize(1); // stop draining the kernel buffer
        });
    }
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

private:
    QTcpServer m_server;
};

template <typename T> QString failureText(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const SocketError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QStringLiteral("<not a socket error> ") + errorText(e);
    }
    return QStringLiteral("<no failure>");
}

QCoro::Task<QByteArray> connectAndRead(QTcpSocket& socket, quint16 port, std::chrono::milliseconds bound)
{
    co_await TcpIo::connect(socket, QStringLiteral("127.0.0.1"), port, 5s);
    co_return co_await TcpIo::readUntilClosed(socket, bound);
}

QCoro::Task<> connectAndWrite(QTcpSocket& socket, quint16 port, QByteArray data, std::chrono::milliseconds bound)
{
    co_await TcpIo::connect(socket, QStringLiteral("127.0.0.1"), port, 5s);
    co_await TcpIo::writeAll(socket, data, bound);
}
} // namespace

class TestTcpIo : public QObject
{
    Q_OBJECT
private slots:
    void silentPeerEndsTheReadAtItsBound()
    {
        MutePeer peer;
        QVERIFY(peer.isListening());
        QTcpSocket socket;
        QCOMPARE(failureText(connectAndRead(socket, peer.port(), 300ms)),
            QStringLiteral("Time-out: nessuna risposta da %1 entro 300 ms").arg(peer.address()));
        // The exchange is given up, not left half open.
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    void peerThatNeverReadsEndsTheWriteAtItsBound()
    {
        MutePeer peer;
        QVERIFY(peer.isListening());
        QTcpSocket socket;
        // Far more than the loopback buffers of both ends can hold.
        const QByteArray job(64 * 1024 * 1024, 'x');
        QCOMPARE(failureText(connectAndWrite(socket, peer.port(), job, 1s)),
            QStringLiteral("Time-out: dati non accettati da %1 entro 1 s").arg(peer.address()));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    void refusedConnectionKeepsTheSocketsOwnText()
    {
        quint16 closedPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        QTcpSocket socket;
        QCOMPARE(failureText(TcpIo::connect(socket, QStringLiteral("127.0.0.1"), closedPort, 5s)),
            QStringLiteral("Connection refused"));
    }

    void peerClosingEndsTheReadWithItsAnswer()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket* s = server.nextPendingConnection();
            s->write("answer");
            s->disconnectFromHost();
        });
        QTcpSocket socket;
        QCOMPARE(runTask(connectAndRead(socket, server.serverPort(), 5s)), QByteArrayLiteral("answer"));
    }

    // The RT printer's command exchange on the same peer: the caller gets
    // the bounded failure, named.
    void rtPrinterThatNeverAnswersFails()
    {
        MutePeer peer;
        QVERIFY(peer.isListening());
        EpsonFiscalPrinter printer(QHostAddress::LocalHost, peer.port(), {5s, 500ms});
        const QString text = failureText(printer.sendCommand(QStringLiteral("1074")));
        QCOMPARE(text, QStringLiteral("Time-out: nessuna risposta da %1 entro 500 ms").arg(peer.address()));
    }
};

QTEST_GUILESS_MAIN(TestTcpIo)
#include "test_tcp_io.moc"
