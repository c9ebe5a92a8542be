#include "virtual_escpos_printer.h"

#include <QHash>
#include <QStringDecoder>
#include <QTcpSocket>
#include <memory>

namespace
{
constexpr int kPc437 = 0;

// The printer's glyph for a byte of 0x80 and above in a character table, read
// through the system's converters so the check does not share the
// application's own tables. Unknown tables give U+FFFD.
QChar glyph(int table, quint8 byte)
{
    static QHash<int, QString> upperHalves;
    auto it = upperHalves.find(table);
    if (it == upperHalves.end()) {
        const char* name = table == 16 ? "windows-1252"
            : table == 19              ? "IBM00858"
            : table == kPc437          ? "IBM437"
                                       : nullptr;
        QString half;
        for (int b = 0x80; b <= 0xff; ++b) {
            const QString one = name ? QStringDecoder(name).decode(QByteArray(1, char(b))) : QString();
            half += one.size() == 1 ? one.front() : QChar(QChar::ReplacementCharacter);
        }
        it = upperHalves.insert(table, half);
    }
    return it->at(byte - 0x80);
}
} // namespace

QStringList PrintedLine::columns() const
{
    QStringList out;
    for (const auto& s : segments)
        out << s.text;
    return out;
}

QString PrintedLine::text() const
{
    QStringList parts;
    for (const auto& s : segments)
        if (!s.text.isEmpty())
            parts << s.text;
    return parts.join(QLatin1Char(' '));
}

const PrintedSegment& PrintedLine::style() const
{
    static const PrintedSegment none;
    for (const auto& s : segments)
        if (!s.text.isEmpty())
            return s;
    return segments.isEmpty() ? none : segments.first();
}

QStringList DecodedJob::texts() const
{
    QStringList out;
    for (const auto& l : lines)
        out << (l.cut ? QStringLiteral("<CUT>") : l.text());
    return out;
}

int DecodedJob::indexOf(const QString& text, int from) const
{
    return texts().indexOf(text, from);
}

DecodedJob decodeEscPos(const QByteArray& bytes)
{
    DecodedJob job;
    PrintedSegment state; // current style and position
    int table = kPc437;
    PrintedLine line;
    bool segmentOpen = false;

    auto openSegment = [&] {
        if (!segmentOpen) {
            line.segments << state;
            line.segments.last().text.clear();
            segmentOpen = true;
        }
    };
    auto endLine = [&] {
        job.lines << line;
        line = PrintedLine();
        segmentOpen = false;
        state.position = 0;
    };
    auto arg = [&](qsizetype i) -> int { return i < bytes.size() ? quint8(bytes[i]) : -1; };
    auto flag = [](int v) { return v == 1 || v == '1'; };

    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        if (b == 0x0a) {
            endLine();
        } else if (b == 0x1b) {
            const int cmd = arg(i + 1);
            switch (cmd) {
            case '$':
                state.position = arg(i + 2) + 256 * arg(i + 3);
                segmentOpen = false;
                i += 3;
                break;
            case 'a': {
                const int v = arg(i + 2);
                state.align = v >= '0' ? v - '0' : v;
                segmentOpen = false;
                i += 2;
                break;
            }
            case 'E':
                state.bold = flag(arg(i + 2));
                segmentOpen = false;
                i += 2;
                break;
            case '-':
                state.underline = flag(arg(i + 2));
                segmentOpen = false;
                i += 2;
                break;
            case 'M':
                state.fontB = flag(arg(i + 2));
                segmentOpen = false;
                i += 2;
                break;
            case 'd': {
                const int n = arg(i + 2);
                if (!line.segments.isEmpty())
                    endLine();
                for (int k = 0; k < n; ++k)
                    endLine();
                i += 2;
                break;
            }
            case '@':
                state = PrintedSegment();
                table = kPc437;
                segmentOpen = false;
                i += 1;
                break;
            case 'p': {
                // m is 0/48 for pin 2, 1/49 for pin 5.
                const int m = arg(i + 2);
                DrawerKick kick;
                kick.pin = (m == 0 || m == '0') ? 2 : (m == 1 || m == '1') ? 5 : 0;
                kick.onTime = arg(i + 3);
                kick.offTime = arg(i + 4);
                kick.atLine = int(job.lines.size());
                if (kick.pin == 0 || kick.onTime < 0 || kick.offTime < 0)
                    job.problems << QStringLiteral("ESC p %1").arg(m);
                job.drawerKicks << kick;
                i += 4;
                break;
            }
            case 't':
                table = arg(i + 2);
                job.codeTables << table;
                if (table != kPc437 && table != 16 && table != 19)
                    job.problems << QStringLiteral("ESC t %1").arg(table);
                i += 2;
                break;
            default:
                job.problems << QStringLiteral("ESC 0x%1").arg(cmd, 2, 16, QLatin1Char('0'));
                i += 1;
            }
        } else if (b == 0x1d) {
            const int cmd = arg(i + 1);
            if (cmd == '!') {
                const int n = arg(i + 2);
                state.width = (n >> 4) + 1;
                state.height = (n & 0x0f) + 1;
                segmentOpen = false;
                i += 2;
            } else if (cmd == 'V') {
                const int m = arg(i + 2);
                if (!line.segments.isEmpty())
                    endLine();
                PrintedLine cut;
                cut.cut = true;
                job.lines << cut;
                i += (m == 65 || m == 66) ? 3 : 2;
            } else {
                job.problems << QStringLiteral("GS 0x%1").arg(cmd, 2, 16, QLatin1Char('0'));
                i += 1;
            }
        } else if (b == 0x1c) {
            const int cmd = arg(i + 1);
            if (cmd != '.' && cmd != '&')
                job.problems << QStringLiteral("FS 0x%1").arg(cmd, 2, 16, QLatin1Char('0'));
            i += 1;
        } else if (b < 0x20) {
            job.problems << QStringLiteral("control 0x%1").arg(b, 2, 16, QLatin1Char('0'));
        } else {
            openSegment();
            line.segments.last().text += b < 0x80 ? QChar(b) : glyph(table, b);
        }
    }
    if (!line.segments.isEmpty())
        endLine();
    return job;
}

VirtualEscPosPrinter::VirtualEscPosPrinter(quint16 port, QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (auto* socket = m_server.nextPendingConnection()) {
            struct Job {
                QByteArray bytes;
                qsizetype scanned = 0;
            };
            auto job = std::make_shared<Job>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, job] {
                job->bytes += socket->readAll();
                answerStatusRequests(socket, job->bytes, job->scanned);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, job] {
                job->bytes += socket->readAll();
                m_jobs << job->bytes;
                socket->deleteLater();
                emit jobReceived(int(m_jobs.size()) - 1);
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, port);
}

void VirtualEscPosPrinter::answerStatusRequests(QTcpSocket* socket, QByteArray& buffer, qsizetype& from)
{
    constexpr char dle = 0x10;
    constexpr char eot = 0x04;
    qsizetype i = from;
    while (i < buffer.size()) {
        if (buffer[i] != dle) {
            ++i;
            continue;
        }
        if (i + 1 >= buffer.size() || (buffer[i + 1] == eot && i + 2 >= buffer.size()))
            break; // the rest of a request is still to come
        const int n = quint8(buffer[i + 2]);
        if (buffer[i + 1] != eot || n < 1 || n > 4) {
            ++i;
            continue;
        }
        ++m_statusRequests;
        socket->write(QByteArray(1, statusByte(n)));
        buffer.remove(i, 3);
    }
    from = i;
}

// The status bytes of the ESC/POS reference: bits 1 and 4 always set.
char VirtualEscPosPrinter::statusByte(int n) const
{
    int byte = 0x12;
    if (n == 1 && (m_paperOut || m_coverOpen))
        byte |= 0x08; // off line
    if (n == 2) {
        if (m_coverOpen)
            byte |= 0x04;
        if (m_paperOut)
            byte |= 0x20; // printing stopped by the paper end
    }
    if (n == 4 && m_paperOut)
        byte |= 0x60; // paper end sensor
    return char(byte);
}
