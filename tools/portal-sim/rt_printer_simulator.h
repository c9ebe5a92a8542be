#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// An RT fiscal printer on a loopback port. A connection that starts with STX
// speaks the framed protocol: each frame is checked and recorded and answered
// with one answer frame (STX, the command's counter, the status "0", the
// length of the data in three digits, the data, the check, ETX; the data of
// "1074" is "1074" + status(), of any other command empty), and the printer
// closes the connection after answering. Any
// other connection speaks the line protocol: its lines are recorded as one
// sale when the sender closes it; the line "1F" (fiscal close) makes the
// printer close the connection itself.
class RtPrinterSimulator : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Normal,
        Refuse, // not listening: connections are refused
        Stall, // accepts and reads, never answers or closes
        Drop, // accepts and closes at once
    };

    explicit RtPrinterSimulator(QObject* parent = nullptr);
    ~RtPrinterSimulator() override;

    quint16 port() const { return m_port; }
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }
    void setMode(Mode mode);
    void setStatus(const QString& status) { m_status = status; }
    // The next n connections are accepted and closed at once.
    void dropNextConnections(int n) { m_dropNext = n; }
    // Commands the printer reads and then never answers nor closes.
    void setStallCommands(const QStringList& commands) { m_stallCommands = commands; }
    // Commands that get no acknowledgement: the printer closes without
    // answering, as some printers do on a refused command.
    void setSilentCommands(const QStringList& commands) { m_silent = commands; }
    // Commands answered with a frame whose check is wrong (a damaged line).
    void setCorruptAnswers(const QStringList& commands) { m_corrupt = commands; }
    // Commands the printer refuses: the answer's status is "3".
    void setRefusedCommands(const QStringList& commands) { m_refused = commands; }
    // Resets every open connection at once (as a printer switched off does):
    // the sender's next write fails.
    void resetOpenConnections();

    // Framed commands in order, with the counter each frame carried.
    const QStringList& commands() const { return m_commands; }
    const QStringList& counters() const { return m_counters; }
    // Frames whose checksum or framing was wrong.
    const QStringList& badFrames() const { return m_badFrames; }
    // Line-protocol connections, each the list of its lines.
    const QList<QStringList>& sales() const { return m_sales; }
    int connections() const { return m_connections; }

signals:
    void commandReceived(const QString& command);
    void saleReceived(int index);
    // A whole line of a line-protocol connection, as soon as it is read.
    void lineReceived(const QString& line);

private:
    void handle(QTcpSocket* socket);
    void handleFrame(QTcpSocket* socket, const QByteArray& frame);
    void holdOpen(QTcpSocket* socket);

    QTcpServer m_server;
    quint16 m_port = 0;
    Mode m_mode = Mode::Normal;
    QString m_status = QStringLiteral("0010");
    QStringList m_silent;
    QStringList m_corrupt;
    QStringList m_refused;
    QStringList m_commands;
    QStringList m_counters;
    QStringList m_badFrames;
    QList<QStringList> m_sales;
    int m_connections = 0;
    int m_dropNext = 0;
    QStringList m_stallCommands;
    QList<int> m_held; // duplicated descriptors of stalled connections
};
