#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// What a receipt printer makes of an ESC/POS byte stream: printed lines with
// the style of each piece of text, and cut marks. Text bytes are read in the
// selected character table, as a printer would: PC437 (its usual default,
// also after ESC @), WPC1252 (ESC t 16) or PC858 (ESC t 19).
struct PrintedSegment {
    int position = 0; // ESC $ position in dots
    QString text;
    int align = 0; // 0 left, 1 centre, 2 right
    bool bold = false;
    bool underline = false;
    bool fontB = false;
    int width = 1;
    int height = 1;
};

struct PrintedLine {
    QList<PrintedSegment> segments;
    bool cut = false; // a cut mark, no text

    // The texts of the segments (the columns of a row).
    QStringList columns() const;
    // The non-empty column texts joined by one blank.
    QString text() const;
    // Style of the first segment with text (or the first at all).
    const PrintedSegment& style() const;
};

// A cash drawer pulse (ESC p m t1 t2) as the printer fires it.
struct DrawerKick {
    int pin = 0; // 2 or 5; 0 for a connector byte the printer does not know
    int onTime = 0; // in units of 2 ms
    int offTime = 0;
    int atLine = 0; // lines printed before it
};

struct DecodedJob {
    QList<PrintedLine> lines;
    QList<DrawerKick> drawerKicks;
    // Character tables selected with ESC t, in order (an ESC @ selects none,
    // which leaves the printer's default, PC437).
    QList<int> codeTables;
    QStringList problems; // commands the decoder did not know

    // Line texts, with "<CUT>" for cut marks.
    QStringList texts() const;
    int indexOf(const QString& text, int from = 0) const;
};

DecodedJob decodeEscPos(const QByteArray& bytes);

// A network receipt printer on a loopback port: every connection is one job,
// finished when the sender closes it. Like a real printer it answers the
// real-time status requests DLE EOT n (n 1 to 4) at once with one status
// byte, and leaves them out of the job it records.
class VirtualEscPosPrinter : public QObject
{
    Q_OBJECT
public:
    // port 0 picks a free port.
    explicit VirtualEscPosPrinter(quint16 port = 0, QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    const QList<QByteArray>& jobs() const { return m_jobs; }
    DecodedJob decoded(int index) const { return decodeEscPos(m_jobs.at(index)); }
    // Status requests answered so far.
    int statusRequests() const { return m_statusRequests; }

    // Conditions its status answers report (the job is still recorded).
    void setPaperOut(bool out) { m_paperOut = out; }
    void setCoverOpen(bool open) { m_coverOpen = open; }

signals:
    void jobReceived(int index);

private:
    // Declared first so it outlives the server: a connection still open when
    // the printer goes ends during the server's destruction and is recorded.
    QList<QByteArray> m_jobs;
    QTcpServer m_server;
    int m_statusRequests = 0;
    bool m_paperOut = false;
    bool m_coverOpen = false;

    // Takes the status requests out of buffer from position from on,
    // answering each on socket; a request cut at the end waits for its rest.
    void answerStatusRequests(QTcpSocket* socket, QByteArray& buffer, qsizetype& from);
    char statusByte(int n) const;
};
