/*
 * Interprets an ESC/POS byte stream the way a printer would and returns the receipt as a list of
 * text, image, QR and cut lines, with notes on what it could not draw. A reader walks the bytes
 * once: each command handler changes the current style, position or QR settings, or adds lines,
 * and returns the index where reading goes on. Printable bytes gather in a pending line that must
 * be flushed before anything else is put on paper. Damaged input does not stop the caller; it ends
 * up in the list of problems. The functions at the end turn the result into plain strings, heights
 * and counts.
 */
#include "escpos_render.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <qrencode.h>

namespace
{
constexpr quint8 LF = 0x0a, CR = 0x0d, HT = 0x09, ESC = 0x1b, GS = 0x1d, FS = 0x1c, DLE = 0x10;

// Bounds on what one job may produce, whatever its bytes say: a stream of
// feeds or QR prints must not exhaust memory or time.
constexpr int kMaxLines = 20000;
constexpr int kMaxQrCodes = 64;
// Counted over all images of the job; at one bit a dot this is about a million bytes.
constexpr qint64 kMaxImageDots = 8'000'000;
constexpr int kMaxImageHeight = 4096;

// The upper half (0x80..0xFF) of the character tables a printer selects with
// ESC t, read through the system's converters. 0 is PC437, the table after
// ESC @ on most printers.
const QString& upperHalf(int table)
{
    // Built once, on first use, and shared by all later calls.
    static const QHash<int, QString> halves = [] {
        const std::pair<int, const char*> names[]
            = {{0, "IBM437"}, {2, "IBM850"}, {16, "windows-1252"}, {17, "IBM866"}, {18, "IBM852"}, {19, "IBM00858"}};
        QHash<int, QString> out;
        for (const auto& [number, name] : names) {
            QString half;
            for (int b = 0x80; b <= 0xff; ++b) {
                // A fresh decoder for each byte keeps one byte's state from reaching the next.
                // Whatever does not give exactly one character becomes U+FFFD, so each half has
                // 128 entries and can be indexed by byte - 0x80.
                const QString one = QStringDecoder(name).decode(QByteArray(1, char(b)));
                half += one.size() == 1 ? one.front() : QChar(QChar::ReplacementCharacter);
            }
            out.insert(number, half);
        }
        return out;
    }();
    static const QString unknown(128, QChar(QChar::ReplacementCharacter));
    const auto it = halves.constFind(table);
    return it == halves.cend() ? unknown : *it;
}

// The defaults are the state after ESC @, which simply assigns a new Style.
struct Style {
    int align = 0;
    bool bold = false;
    bool underline = false;
    bool fontB = false;
    int width = 1;
    int height = 1;
};

// Set by separate GS ( k commands and kept until ESC @, so one stored code can be printed several
// times.
struct QrSettings {
    int moduleDots = 3;
    QRecLevel level = QR_ECLEVEL_L;
    QByteArray data;
};

// Handlers take an index and return the next one to read, at least one byte past the command's
// first, which is what makes run() end. The index may pass the end of the input, so bytes are
// fetched with at() wherever they may be missing. The input is held by reference and must outlive
// the reader.
class Reader
{
public:
    Reader(const QByteArray& bytes, int paperDots)
        : m_in(bytes)
    {
        // 96 dots is the widest character there is, 12 dots times 8, so one character fits on any
        // accepted paper.
        m_out.paperDots = std::clamp(paperDots, 96, 4096);
    }

    RenderedReceipt run()
    {
        qsizetype i = 0;
        while (i < m_in.size() && !m_full)
            i = step(i);
        // Text not closed by a line feed still shows as a last line.
        if (!m_line.runs.isEmpty())
            endLine();
        return std::move(m_out);
    }

private:
    // -1 means past the end and cannot be confused with a byte, since those read as 0 to 255.
    int at(qsizetype i) const { return i < m_in.size() ? quint8(m_in[i]) : -1; }
    // Bytes left from i on, never negative.
    qsizetype left(qsizetype i) const { return std::max<qsizetype>(0, m_in.size() - i); }
    // The index after n argument bytes from i, noting a command cut short.
    qsizetype skip(qsizetype i, qsizetype n)
    {
        // Compared with what is left rather than by adding to i, so a huge length cannot overflow.
        // A command cut short consumes the rest of the input.
        if (n > left(i)) {
            m_out.problems << QStringLiteral("command cut short at byte %1").arg(i);
            return m_in.size();
        }
        return i + n;
    }

    void push(ReceiptLine line)
    {
        // Blank lines, cuts, images and QR codes count too. Setting m_full stops run() and
        // feedLines(), and the note is added only once.
        if (m_out.lines.size() >= kMaxLines) {
            if (!m_full)
                m_out.problems << QStringLiteral("job longer than %1 lines: rest left out").arg(kMaxLines);
            m_full = true;
            return;
        }
        m_out.lines << std::move(line);
    }

    void endLine()
    {
        push(std::move(m_line));
        // The moved-from line is replaced by a new one, which also clears its positioned mark. The
        // style is not touched and carries over to the next line.
        m_line = ReceiptLine();
        m_x = 0;
    }

    // A pending text line goes to paper first, as the printer prints its
    // buffer before a feed, cut or graphic.
    void flushText()
    {
        if (!m_line.runs.isEmpty())
            endLine();
    }

    void putChar(QChar c)
    {
        const int dots = (m_style.fontB ? 9 : 12) * m_style.width;
        // On 576 dots, 48 font-A characters fill the line and the 49th starts a new one. The test
        // on m_x avoids an empty line before a character that is already at the left edge.
        if (m_x + dots > m_out.paperDots && m_x > 0)
            endLine();
        // A line takes the alignment in force at its first character; an ESC a after that counts
        // from the next line.
        if (m_line.runs.isEmpty())
            m_line.align = m_style.align;
        ReceiptRun* last = m_line.runs.isEmpty() ? nullptr : &m_line.runs.last();
        // A run grows only while the style is the same and the character follows directly. After
        // "AB" at 0 the next character belongs at 24, so a jump to 318 opens a new run there.
        if (!last || last->endX() != m_x || last->bold != m_style.bold || last->underline != m_style.underline
            || last->fontB != m_style.fontB || last->width != m_style.width || last->height != m_style.height) {
            ReceiptRun run;
            run.x = m_x;
            run.bold = m_style.bold;
            run.underline = m_style.underline;
            run.fontB = m_style.fontB;
            run.width = m_style.width;
            run.height = m_style.height;
            m_line.runs << run;
            last = &m_line.runs.last();
        }
        last->text += c;
        m_x += dots;
    }

    void cut(bool partial)
    {
        // Without this the pending text would land after the cut, on the next receipt.
        flushText();
        ReceiptLine line;
        line.kind = ReceiptLine::Kind::Cut;
        line.partialCut = partial;
        push(std::move(line));
    }

    void feedLines(int n)
    {
        flushText();
        // The count comes from the job, so the loop also stops as soon as the line limit is
        // reached.
        for (int k = 0; k < n && !m_full; ++k)
            endLine();
    }

    qsizetype step(qsizetype i)
    {
        const quint8 b = quint8(m_in[i]);
        if (b == LF) {
            endLine();
            return i + 1;
        }
        if (b == ESC)
            return escape(i + 1);
        if (b == GS)
            return groupSeparator(i + 1);
        if (b == FS)
            return fieldSeparator(i + 1);
        if (b == DLE) {
            // Real-time status requests: DLE EOT n, DLE ENQ n, DLE DC4 fn m t.
            const int c = at(i + 1);
            return skip(i + 2, c == 0x14 ? 3 : (c == 0x04 || c == 0x05) ? 1 : 0);
        }
        if (b == HT) {
            // Tab stops lie every 8 characters of the current font and width: in font A that is 96
            // dots, so from 100 the position moves to (100 / 96 + 1) * 96 = 192. A stop at or
            // beyond the paper's edge ends the line.
            const int tab = 8 * (m_style.fontB ? 9 : 12) * m_style.width;
            m_x = (m_x / tab + 1) * tab;
            if (m_x >= m_out.paperDots)
                endLine();
            return i + 1;
        }
        if (b == CR)
            return i + 1;
        if (b < 0x20) {
            m_out.problems << QStringLiteral("control 0x%1").arg(b, 2, 16, QLatin1Char('0'));
            return i + 1;
        }
        putChar(b < 0x80 ? QChar(b) : upperHalf(m_table).at(b - 0x80));
        return i + 1;
    }

    // i points at the byte after ESC.
    qsizetype escape(qsizetype i)
    {
        // c is the command and n its first argument, or -1 when the input ends. The tests for n >=
        // 0 keep a missing argument from changing the style, and skip() then reports the command
        // as cut short.
        const int c = at(i);
        const int n = at(i + 1);
        const qsizetype args = i + 1;
        switch (c) {
        case -1:
            m_out.problems << QStringLiteral("ESC at the end");
            return i;
        case '@':
            // The QR count and image total are left alone, so the limits hold for the whole job
            // however often it resets the printer.
            m_style = Style();
            m_table = 0;
            m_qr = QrSettings();
            return i + 1;
        case '!':
            if (n >= 0) {
                // One byte sets all five attributes, so a bit left at 0 switches its attribute
                // off: 0x38 means bold, double height and double width, in font A without
                // underline.
                m_style.fontB = n & 0x01;
                m_style.bold = n & 0x08;
                m_style.height = (n & 0x10) ? 2 : 1;
                m_style.width = (n & 0x20) ? 2 : 1;
                m_style.underline = n & 0x80;
            }
            return skip(args, 1);
        case 'E':
        case 'G':
            if (n >= 0)
                m_style.bold = n & 1;
            return skip(args, 1);
        case '-':
            if (n >= 0)
                m_style.underline = (n & 3) != 0;
            return skip(args, 1);
        case 'M':
            if (n >= 0)
                m_style.fontB = n & 1;
            return skip(args, 1);
        case 'a':
            if (n >= 0)
                m_style.align = std::min(n & 3, 2);
            return skip(args, 1);
        case 't':
            if (n >= 0)
                m_table = n;
            return skip(args, 1);
        case '$': {
            const int high = at(i + 2);
            if (n >= 0 && high >= 0) {
                // Low byte first: 62 and 1 give 62 + 256 = 318. Positions beyond the paper are
                // held at its right edge.
                m_x = std::min(n + 256 * high, m_out.paperDots);
                // EscPosGenerator sends position 0 before every full-width text; that must not
                // mark the line as positioned.
                if (m_x > 0)
                    m_line.positioned = true;
            }
            return skip(args, 2);
        }
        case '\\': {
            const int high = at(i + 2);
            if (n >= 0 && high >= 0) {
                // The offset is a signed 16-bit number: 0xF6 0xFF is 65526 unsigned and moves 10
                // dots to the left.
                const int delta = qint16(quint16(n + 256 * high));
                m_x = std::clamp(m_x + delta, 0, m_out.paperDots);
                m_line.positioned = true;
            }
            return skip(args, 2);
        }
        case 'd':
            if (n >= 0)
                feedLines(n);
            return skip(args, 1);
        case 'J':
            if (n >= 0) {
                flushText();
                ReceiptLine feed;
                // At least 1, because a feedDots of 0 makes heightDots() treat the line as
                // ordinary text.
                feed.feedDots = std::max(1, n);
                push(std::move(feed));
            }
            return skip(args, 1);
        case 'i':
        case 'm':
            cut(true);
            return i + 1;
        case '2':
        case 'L':
        case 'S':
        case '<':
            return i + 1;
        // These have no effect on the result, but their argument must be consumed or it would be
        // read as text or as another command.
        case '3':
        case ' ':
        case 'R':
        case 'r':
        case 'U':
        case 'V':
        case '{':
        case '=':
        case '%':
        case 'T':
        case 'c':
            // One argument, except ESC c, whose second byte picks a setting
            // with one argument of its own.
            return skip(args, c == 'c' ? 2 : 1);
        case 'p':
            // A pulse cut short never fires.
            if (left(args) >= 3)
                ++m_out.drawerPulses;
            return skip(args, 3);
        case 'B':
            return skip(args, 2);
        case 'W':
            return skip(args, 8);
        case '*': {
            // Column bit image: m nL nH, then 1 or 3 bytes a column.
            const int low = at(i + 2), high = at(i + 3);
            if (n < 0 || low < 0 || high < 0)
                return skip(args, 3);
            m_out.problems << QStringLiteral("ESC * bit image not drawn");
            // Modes from 32 up have 24 dots in a column, thus 3 bytes: 200 columns take 600 bytes,
            // against 200 in the 8-dot modes.
            return skip(args + 3, qsizetype(low + 256 * high) * (n >= 32 ? 3 : 1));
        }
        // The stops are passed over and not applied; HT keeps to its fixed spacing.
        case 'D': {
            // Tab stops: up to 32 bytes ended by NUL.
            qsizetype k = args;
            while (k < m_in.size() && k - args < 33 && m_in[k] != 0)
                ++k;
            return std::min(k + 1, m_in.size());
        }
        default:
            m_out.problems << QStringLiteral("ESC 0x%1").arg(c, 2, 16, QLatin1Char('0'));
            // The argument count of an unknown command is not known, so only its letter is passed
            // and reading resumes right after it.
            return i + 1;
        }
    }

    // i points at the byte after GS.
    qsizetype groupSeparator(qsizetype i)
    {
        const int c = at(i);
        const int n = at(i + 1);
        const qsizetype args = i + 1;
        switch (c) {
        case -1:
            m_out.problems << QStringLiteral("GS at the end");
            return i;
        case '!':
            if (n >= 0) {
                // The reverse of what EscPosGenerator sends: 0x12 gives width 2 and height 3.
                // Three bits each keep both within 1 to 8.
                m_style.width = ((n >> 4) & 7) + 1;
                m_style.height = (n & 7) + 1;
            }
            return skip(args, 1);
        case 'V':
            // The listed modes are partial cuts and any other is a full one, such as the "0" that
            // EscPosGenerator sends.
            cut(n == 1 || n == 49 || n == 66 || n == 98 || n == 104);
            // Function B and later take a feed amount after the mode.
            return skip(args, (n >= 65) ? 2 : 1);
        case 'B':
        case 'H':
        case 'f':
        case 'h':
        case 'w':
        case 'a':
        case 'r':
        case 'I':
        case 'b':
        case '/':
            return skip(args, 1);
        case 'L':
        case 'W':
        case 'P':
        case '$':
        case '\\':
            return skip(args, 2);
        case '(': {
            const int low = at(i + 2), high = at(i + 3);
            if (n < 0 || low < 0 || high < 0)
                return skip(args, 3);
            const qsizetype length = low + 256 * high;
            const qsizetype body = i + 4;
            const qsizetype end = skip(body, length);
            // The two differ when skip() met the end of the input, so a symbol function runs only
            // with its whole body present.
            if (n == 'k' && end == body + length)
                symbol(m_in.mid(body, length));
            return end;
        }
        case '8': {
            // GS 8 L: a graphics function with a four-byte length.
            qint64 length = 0;
            // The length is built low byte first in 64 bits, so a top byte of 0x80 or more does
            // not make it negative.
            for (int k = 0; k < 4; ++k)
                length |= qint64(std::max(0, at(i + 2 + k))) << (8 * k);
            m_out.problems << QStringLiteral("GS 8 graphics not drawn");
            return skip(i + 6, length);
        }
        case 'v':
            return rasterImage(i);
        case '*': {
            const int y = at(i + 2);
            // The image is n * 8 dots wide and y * 8 high, which makes n * y * 8 bytes: 10 by 4
            // takes 320.
            return skip(i + 3, (n < 0 || y < 0) ? 0 : qsizetype(n) * y * 8);
        }
        case 'k':
            return barcode(i);
        default:
            m_out.problems << QStringLiteral("GS 0x%1").arg(c, 2, 16, QLatin1Char('0'));
            return i + 1;
        }
    }

    // i points at the byte after FS.
    qsizetype fieldSeparator(qsizetype i)
    {
        const int c = at(i);
        switch (c) {
        // EscPosGenerator sends FS . before each text; here it changes nothing.
        case '.':
        case '&':
            return i + 1;
        case 'C':
        case '!':
        case '-':
        case 'S':
        case 'W':
            return skip(i + 1, 1);
        case 'p':
            m_out.problems << QStringLiteral("FS p stored image not drawn");
            return skip(i + 1, 2);
        case '(': {
            const int low = at(i + 2), high = at(i + 3);
            if (low < 0 || high < 0)
                return skip(i + 1, 3);
            return skip(i + 4, qsizetype(low + 256 * high));
        }
        default:
            m_out.problems << QStringLiteral("FS 0x%1").arg(c, 2, 16, QLatin1Char('0'));
            // At the end of the input i is already past the last byte and there is no letter to
            // pass.
            return c < 0 ? i : i + 1;
        }
    }

    // GS v 0 m xL xH yL yH d...: a raster image, bytes of 8 dots, MSB first.
    qsizetype rasterImage(qsizetype i)
    {
        if (at(i + 1) != '0') {
            m_out.problems << QStringLiteral("GS v without 0");
            return i + 1;
        }
        if (left(i + 2) < 5)
            return skip(i + 2, 5);
        const qsizetype widthBytes = at(i + 3) + 256 * at(i + 4);
        const qsizetype height = at(i + 5) + 256 * at(i + 6);
        const qsizetype data = i + 7;
        // 48 bytes by 100 rows is an image 384 dots wide with 4800 bytes of data.
        const qsizetype end = skip(data, widthBytes * height);
        if (end != data + widthBytes * height || widthBytes == 0 || height == 0)
            return end;
        // Checked before any memory is taken for the image. The data have been skipped by then, so
        // the text after a refused image still reads correctly.
        if (widthBytes * 8 > m_out.paperDots || height > kMaxImageHeight
            || m_imageDots + widthBytes * 8 * height > kMaxImageDots) {
            m_out.problems << QStringLiteral("image too large: %1x%2").arg(widthBytes * 8).arg(height);
            return end;
        }
        flushText();
        QImage image(int(widthBytes * 8), int(height), QImage::Format_Mono);
        // A set bit is a printed dot, so colour 1 is black. Format_Mono also has its leftmost dot
        // in the highest bit, so the bytes can be copied as they are.
        image.setColor(0, qRgb(255, 255, 255));
        image.setColor(1, qRgb(0, 0, 0));
        // Copied row by row because QImage pads each row to a multiple of 4 bytes: a 5-byte row
        // occupies 8.
        for (int y = 0; y < height; ++y)
            std::copy_n(m_in.constData() + data + y * widthBytes, widthBytes, image.scanLine(y));
        m_imageDots += widthBytes * 8 * height;
        ReceiptLine line;
        line.kind = ReceiptLine::Kind::Image;
        line.align = m_style.align;
        line.image = std::move(image);
        push(std::move(line));
        return end;
    }

    // GS k: a barcode; its data are skipped, the printer would draw bars.
    qsizetype barcode(qsizetype i)
    {
        const int m = at(i + 1);
        m_out.problems << QStringLiteral("barcode not drawn");
        if (m < 0)
            return i + 1;
        // The types up to 6 end their data with a NUL, searched for within 256 bytes; the later
        // ones give a length byte first.
        if (m <= 6) {
            qsizetype k = i + 2;
            while (k < m_in.size() && k - (i + 2) < 256 && m_in[k] != 0)
                ++k;
            return std::min(k + 1, m_in.size());
        }
        const int n = at(i + 2);
        return skip(i + 3, std::max(0, n));
    }

    // GS ( k: the 2D symbol functions; only the QR code (cn 49) is drawn.
    void symbol(const QByteArray& body)
    {
        if (body.size() < 2 || quint8(body[0]) != 49)
            return;
        switch (quint8(body[1])) {
        case 67: // module size
            if (body.size() >= 3)
                m_qr.moduleDots = std::clamp(int(quint8(body[2])), 1, 16);
            break;
        case 69: // error correction level 48..51
            if (body.size() >= 3) {
                static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
                // The digits "0" to "3" index the table from L to H; any other value leaves the
                // level as it was.
                const int v = quint8(body[2]) - 48;
                if (v >= 0 && v < 4)
                    m_qr.level = levels[v];
            }
            break;
        case 80: // store data, after the m byte
            // The first three bytes are the symbol type, the function and m. A shorter body stores
            // nothing, and printQr() then does nothing.
            m_qr.data = body.mid(3);
            break;
        case 81: // print the stored data
            printQr();
            break;
        default:
            break;
        }
    }

    void printQr()
    {
        if (m_qr.data.isEmpty())
            return;
        // Unlike the line limit this does not stop the reading: the rest of the receipt is still
        // shown.
        if (m_qrCount == kMaxQrCodes) {
            if (!m_qrBoundNoted)
                m_out.problems << QStringLiteral("more than %1 QR codes: rest left out").arg(kMaxQrCodes);
            m_qrBoundNoted = true;
            return;
        }
        ++m_qrCount;
        // Version 0 lets the library choose the smallest code that holds the data. It returns null
        // when none does; otherwise the code belongs to this function until QRcode_free().
        QRcode* code = QRcode_encodeData(
            int(m_qr.data.size()), reinterpret_cast<const unsigned char*>(m_qr.data.constData()), 0, m_qr.level);
        if (!code) {
            m_out.problems << QStringLiteral("QR data that no QR code holds (%1 bytes)").arg(m_qr.data.size());
            return;
        }
        // Done only once the code exists, so data that cannot be encoded do not break the pending
        // line in two.
        flushText();
        ReceiptLine line;
        line.kind = ReceiptLine::Kind::Qr;
        line.align = m_style.align;
        line.qrModules = code->width;
        line.qrPayload = m_qr.data;
        line.moduleDots = m_qr.moduleDots;
        line.qrMatrix.resize(qsizetype(code->width) * code->width);
        // Only the lowest bit of a module byte tells black from white; the library uses the others
        // for its own marks.
        for (qsizetype k = 0; k < line.qrMatrix.size(); ++k)
            line.qrMatrix[k] = char(code->data[k] & 1);
        QRcode_free(code);
        push(std::move(line));
    }

    const QByteArray& m_in;
    RenderedReceipt m_out;
    ReceiptLine m_line;
    Style m_style;
    QrSettings m_qr;
    int m_table = 0;
    // Where the next character goes, in dots from the left edge, before any alignment of the line.
    int m_x = 0;
    int m_qrCount = 0;
    qint64 m_imageDots = 0;
    bool m_full = false;
    bool m_qrBoundNoted = false;
};
} // namespace

QString ReceiptLine::text() const
{
    QString out;
    for (const auto& run : runs) {
        // Positions become columns of 12 dots, a font-A character: a price at 318 starts at column
        // 26, so after "Pane" 22 spaces are added. A run that starts further left than the text so
        // far is joined on without a gap.
        const int column = run.x / 12;
        if (out.size() < column)
            out += QString(column - out.size(), QLatin1Char(' '));
        out += run.text;
    }
    return out;
}

int ReceiptLine::heightDots() const
{
    switch (kind) {
    case Kind::Cut:
        return 0;
    case Kind::Qr:
        // A code of 29 modules at 3 dots is 87 dots high.
        return qrModules * moduleDots;
    case Kind::Image:
        return image.height();
    case Kind::Text:
        break;
    }
    if (feedDots > 0)
        return feedDots;
    // Starting from 24 gives a blank line, or one in plain font B, the full 30 dots; a font-A line
    // of double height takes 48 + 6 = 54.
    int glyph = 24;
    for (const auto& run : runs)
        glyph = std::max(glyph, (run.fontB ? 17 : 24) * run.height);
    // The default line spacing of 30 dots leaves 6 between lines.
    return glyph + 6;
}

QStringList RenderedReceipt::texts() const
{
    QStringList out;
    for (const auto& line : lines) {
        // Every line gives one string, so indexes here match those of lines; what is not text
        // appears as a mark in angle brackets.
        switch (line.kind) {
        case ReceiptLine::Kind::Cut:
            out << QStringLiteral("<CUT>");
            break;
        case ReceiptLine::Kind::Qr:
            out << QStringLiteral("<QR %1>").arg(QString::fromUtf8(line.qrPayload));
            break;
        case ReceiptLine::Kind::Image:
            out << QStringLiteral("<IMAGE %1x%2>").arg(line.image.width()).arg(line.image.height());
            break;
        case ReceiptLine::Kind::Text:
            out << line.text();
            break;
        }
    }
    return out;
}

int RenderedReceipt::cutCount() const
{
    return int(std::count_if(
        lines.cbegin(), lines.cend(), [](const ReceiptLine& l) { return l.kind == ReceiptLine::Kind::Cut; }));
}

RenderedReceipt renderEscPos(const QByteArray& bytes, int paperDots)
{
    // The reader lives only for this call and its result is moved out, so nothing returned refers
    // to it.
    return Reader(bytes, paperDots).run();
}
