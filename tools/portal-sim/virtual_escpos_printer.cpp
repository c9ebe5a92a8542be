#include "virtual_escpos_printer.h"

#include <QHash>
#include <QStringDecoder>
#include <QTcpSocket>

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
            auto* buffer = new QByteArray;
            connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] { *buffer += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                m_jobs << *buffer;
                delete buffer;
                socket->deleteLater();
                emit jobReceived(int(m_jobs.size()) - 1);
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, port);
}
