#include "rt_printer_simulator.h"

#include <QPointer>
#include <QTcpSocket>
#include <sys/socket.h>
#include <unistd.h>

RtPrinterSimulator::RtPrinterSimulator(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (auto* socket = m_server.nextPendingConnection())
            handle(socket);
    });
    m_server.listen(QHostAddress::LocalHost, 0);
    m_port = m_server.serverPort();
}

RtPrinterSimulator::~RtPrinterSimulator()
{
    for (int fd : m_held)
        ::close(fd);
}

// Qt closes a socket once the peer has finished sending; a duplicate of the
// descriptor keeps the connection open, so the sender waits in vain.
void RtPrinterSimulator::holdOpen(QTcpSocket* socket)
{
    const int fd = ::dup(int(socket->socketDescriptor()));
    if (fd >= 0)
        m_held << fd;
}

void RtPrinterSimulator::resetOpenConnections()
{
    for (auto* socket : findChildren<QTcpSocket*>()) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // A zero linger makes the close a reset rather than an orderly end.
        const linger reset{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        socket->abort();
    }
}

void RtPrinterSimulator::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Mode::Refuse)
        m_server.close();
    else if (!m_server.isListening())
        m_server.listen(QHostAddress::LocalHost, m_port);
}

void RtPrinterSimulator::handle(QTcpSocket* socket)
{
    ++m_connections;
    socket->setParent(this);
    if (m_mode == Mode::Drop || m_dropNext > 0) {
        if (m_dropNext > 0)
            --m_dropNext;
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* buffer = new QByteArray;
    auto* announced = new qsizetype(0); // bytes of the buffer already given out as lines
    connect(socket, &QObject::destroyed, [buffer, announced] {
        delete buffer;
        delete announced;
    });
    const bool stall = m_mode == Mode::Stall;
    if (stall)
        holdOpen(socket);

    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, announced, stall] {
        *buffer += socket->readAll();
        if (stall || buffer->isEmpty())
            return;
        if (!buffer->startsWith('\x02')) {
            for (qsizetype end; (end = buffer->indexOf('\n', *announced)) >= 0; *announced = end + 1)
                emit lineReceived(QString::fromUtf8(buffer->mid(*announced, end - *announced)));
        }
        if (buffer->startsWith('\x02')) {
            const int end = buffer->indexOf('\x03');
            if (end < 0)
                return;
            const QByteArray frame = buffer->left(end + 1);
            buffer->remove(0, end + 1);
            handleFrame(socket, frame);
            return;
        }
        if (buffer->contains("1F\n") && buffer->startsWith("1F")) {
            m_sales << QStringList{QStringLiteral("1F")};
            buffer->clear();
            *announced = 0;
            emit saleReceived(int(m_sales.size()) - 1);
            socket->disconnectFromHost();
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer, stall] {
        if (socket->isOpen()) // not after a reset
            *buffer += socket->readAll();
        if (!stall && !buffer->isEmpty() && !buffer->startsWith('\x02')) {
            QStringList lines = QString::fromUtf8(*buffer).split(QLatin1Char('\n'));
            if (lines.last().isEmpty())
                lines.removeLast();
            m_sales << lines;
            emit saleReceived(int(m_sales.size()) - 1);
        }
        socket->deleteLater();
    });
}

void RtPrinterSimulator::handleFrame(QTcpSocket* socket, const QByteArray& frame)
{
    // STX NN 'E' command KK ETX
    bool ok = frame.size() >= 7 && frame.at(3) == 'E';
    const QByteArray body = frame.mid(1, frame.size() - 4);
    const QByteArray checksum = frame.mid(frame.size() - 3, 2);
    if (ok) {
        int sum = 0;
        for (char c : body)
            sum += quint8(c);
        ok = QByteArray::number(sum % 100).rightJustified(2, '0') == checksum;
    }
    if (!ok) {
        m_badFrames << QString::fromLatin1(frame);
        socket->disconnectFromHost();
        return;
    }
    const QString counter = QString::fromLatin1(body.left(2));
    const QString command = QString::fromLatin1(body.mid(3));
    m_counters << counter;
    m_commands << command;
    emit commandReceived(command);
    if (m_stallCommands.contains(command)) {
        holdOpen(socket);
        return;
    }
    if (!m_silent.contains(command)) {
        const QByteArray data = command == QLatin1String("1074") ? "1074" + m_status.toLatin1() : QByteArray();
        const char status = m_refused.contains(command) ? '3' : '0';
        QByteArray answerBody = body.left(2) + status + QByteArray::number(data.size()).rightJustified(3, '0') + data;
        int sum = 0;
        for (char c : answerBody)
            sum += quint8(c);
        if (m_corrupt.contains(command))
            ++sum;
        socket->write('\x02' + answerBody + QByteArray::number(sum % 100).rightJustified(2, '0') + '\x03');
        socket->flush();
    }
    socket->disconnectFromHost();
}
