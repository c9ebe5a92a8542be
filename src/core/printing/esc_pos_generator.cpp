/*
 * Turns styled text, rows, feeds, cuts and drawer pulses into ESC/POS bytes appended to one
 * buffer. Text is first encoded to the job's character table, then placed by an absolute position
 * in dots, preceded by whatever style commands differ from the state the printer is known to be
 * in. That remembered state is shared by the whole job, so the bytes make sense only in the order
 * they were produced and from the reset at the start. Rows are laid out on a 12-unit grid and wrap
 * by printing their leftovers as a further row.
 */
#include "esc_pos_generator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char FS = 0x1c;
constexpr char LF = 0x0a;
// Gap left free at the right end of a column, in dots.
constexpr double kColumnGap = 5;

// The length is passed explicitly because arguments may be zero bytes, as in ESC $ 0 0, which a
// NUL-terminated string would lose.
QByteArray cmd(std::initializer_list<char> bytes)
{
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}

// WPC1252 bytes 0x80 to 0x9F (0xA0 and above are Latin-1); U+FFFD marks the
// unused places.
constexpr char16_t kWpc1252Upper[] = u"\u20ac\ufffd\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039"
                                     u"\u0152\ufffd\u017d\ufffd\ufffd\u2018\u2019\u201c\u201d\u2022\u2013\u2014"
                                     u"\u02dc\u2122\u0161\u203a\u0153\ufffd\u017e\u0178";
// PC858 bytes 0x80 to 0xFF: PC850 with the euro sign at 0xD5.
constexpr char16_t kPc858Upper[] = u"\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef"
                                   u"\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9"
                                   u"\u00ff\u00d6\u00dc\u00f8\u00a3\u00d8\u00d7\u0192\u00e1\u00ed\u00f3\u00fa"
                                   u"\u00f1\u00d1\u00aa\u00ba\u00bf\u00ae\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb"
                                   u"\u2591\u2592\u2593\u2502\u2524\u00c1\u00c2\u00c0\u00a9\u2563\u2551\u2557"
                                   u"\u255d\u00a2\u00a5\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u00e3\u00c3"
                                   u"\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u00a4\u00f0\u00d0\u00ca\u00cb"
                                   u"\u00c8\u20ac\u00cd\u00ce\u00cf\u2518\u250c\u2588\u2584\u00a6\u00cc\u2580"
                                   u"\u00d3\u00df\u00d4\u00d2\u00f5\u00d5\u00b5\u00fe\u00de\u00da\u00db\u00d9"
                                   u"\u00fd\u00dd\u00af\u00b4\u00ad\u00b1\u2017\u00be\u00b6\u00a7\u00f7\u00b8"
                                   u"\u00b0\u00a8\u00b7\u00b9\u00b3\u00b2\u25a0\u00a0";
// The extra 1 is the literal's terminating NUL. A dropped entry would shift every later character
// to the wrong byte, so the sizes are checked at compile time.
static_assert(std::size(kWpc1252Upper) == 32 + 1 && std::size(kPc858Upper) == 128 + 1);

// The byte of a character at or above U+0080 in the table, or '?'.
char upperByte(char32_t c, CodeTable table)
{
    switch (table) {
    case CodeTable::PrinterDefault:
        return c <= 0xff ? char(c) : '?';
    case CodeTable::Wpc1252:
        if (c >= 0xa0 && c <= 0xff)
            return char(c);
        for (int i = 0; i < 32; ++i)
            if (kWpc1252Upper[i] == c && c != 0xfffd)
                return char(0x80 + i);
        return '?';
    case CodeTable::Pc858:
        for (int i = 0; i < 128; ++i)
            if (kPc858Upper[i] == c)
                return char(0x80 + i);
        return '?';
    }
    return '?';
}
} // namespace

EscPosGenerator::EscPosGenerator(PaperSize paper, CodeTable table)
    : m_paper(paper)
    , m_table(table)
{
    m_current.font = PosFont::A;
    // ESC @ puts the printer in the default style the generator starts from.
    m_bytes += cmd({ESC, '@'});
    if (table != CodeTable::PrinterDefault)
        m_bytes += cmd({ESC, 't', char(int(table))});
}

void EscPosGenerator::openDrawer(const DrawerPulse& pulse)
{
    const char pin = pulse.pin == 5 ? 1 : 0;
    // Clamped before the cast to one byte: 300 is sent as 255, where a bare cast would leave 44.
    const auto time = [](int units) { return char(std::clamp(units, 1, 255)); };
    m_bytes += cmd({ESC, 'p', pin, time(pulse.onTime), time(pulse.offTime)});
}

int EscPosGenerator::widthDots() const
{
    return m_paper == PaperSize::Mm80 ? 576 : 384;
}

int EscPosGenerator::charsPerLine(PosFont font) const
{
    // These counts give 12 dots a character in font A on both papers; font B gets 9 on 80 mm (576
    // / 64) and a little over 9 on 58 mm (384 / 42).
    if (m_paper == PaperSize::Mm80)
        return font == PosFont::B ? 64 : 48;
    return font == PosFont::B ? 42 : 32;
}

QByteArray EscPosGenerator::encode(const QString& text, CodeTable table)
{
    QByteArray out;
    out.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        // A surrogate pair is read as one character, so an emoji becomes one "?" and not two.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        // The replacements apply in every table, even one that has the character; "continue" goes
        // on to the next character without a table lookup.
        switch (c) {
        case U'\u2019': // typographic apostrophe
        case U'\u00b4': // acute accent
            out += '\'';
            continue;
        case U'\u00bb':
            out += '"';
            continue;
        case U'\u2022':
            out += '.';
            continue;
        case U'\u20ac':
            // One character becomes three bytes here, so widths have to be measured on the encoded
            // text. The other tables hold the sign: 0x80 in WPC1252, 0xD5 in PC858.
            if (table == CodeTable::PrinterDefault) {
                out += "EUR";
                continue;
            }
            break;
        default:
            break;
        }
        out += c < 0x80 ? char(c) : upperByte(c, table);
    }
    return out;
}

void EscPosGenerator::emitStyles(const PosStyles& styles)
{
    // Each command goes out only on a difference, and m_current must be updated with it; a command
    // sent without that would make later texts skip a style they need.
    if (styles.align != m_current.align) {
        m_bytes += cmd({ESC, 'a', char('0' + int(styles.align))});
        m_current.align = styles.align;
    }
    if (styles.bold != m_current.bold) {
        m_bytes += cmd({ESC, 'E', styles.bold ? '1' : '0'});
        m_current.bold = styles.bold;
    }
    if (styles.underline != m_current.underline) {
        m_bytes += cmd({ESC, '-', styles.underline ? '1' : '0'});
        m_current.underline = styles.underline;
    }
    if (styles.font && styles.font != m_current.font) {
        m_bytes += cmd({ESC, 'M', *styles.font == PosFont::B ? '1' : '0'});
        m_current.font = styles.font;
    }
    if (styles.width != m_current.width || styles.height != m_current.height) {
        // Width goes in the high four bits and height in the low ones, each less one: width 2 and
        // height 3 give 16 + 2 = 0x12.
        m_bytes += cmd({GS, '!', char((styles.width - 1) * 16 + (styles.height - 1))});
        m_current.width = styles.width;
        m_current.height = styles.height;
    }
}

double EscPosGenerator::charWidth(const PosStyles& styles) const
{
    // emitText() measures before emitStyles() runs, so an unset font must resolve to the one still
    // in force, which is the one the text will print in.
    const PosFont font = styles.font.value_or(m_current.font.value_or(PosFont::A));
    return double(widthDots()) / charsPerLine(font) * styles.width;
}

double EscPosGenerator::columnPosition(int colIndex) const
{
    // Column 6 on 80 mm paper starts at 576 * 6 / 12 - 1 = 287 dots.
    return colIndex == 0 ? 0.0 : double(widthDots()) * colIndex / 12.0 - 1.0;
}

void EscPosGenerator::emitText(const QByteArray& encoded, const PosStyles& styles, int colIndex, int colWidth)
{
    double from = columnPosition(colIndex);
    // A full-width text starts at 0 and leaves its alignment to ESC a. Narrower columns are
    // aligned by arithmetic: on 58 mm, "12.50" at the right of columns 8 to 12 ends at 383 - 5 =
    // 378 and starts at 378 - 60 = 318.
    if (colWidth != 12) {
        const double to = columnPosition(colIndex + colWidth) - kColumnGap;
        const double textWidth = encoded.size() * charWidth(styles);
        if (styles.align == PosAlign::Right)
            from = to - textWidth;
        else if (styles.align == PosAlign::Center)
            from = from + (to - from) / 2 - textWidth / 2;
        if (from < 0)
            from = 0;
    }
    const int pos = int(std::lround(from));
    // The position is sent low byte first: 318 goes out as 0x3E 0x01.
    m_bytes += cmd({ESC, '$', char(pos & 0xff), char((pos >> 8) & 0xff)});
    emitStyles(styles);
    // FS . leaves Kanji mode, in which bytes from 0x80 up could be taken as halves of two-byte
    // characters.
    m_bytes += cmd({FS, '.'});
    m_bytes += encoded;
}

void EscPosGenerator::text(const QString& text, const PosStyles& styles, int linesAfter)
{
    emitText(encode(text, m_table), styles, 0, 12);
    m_bytes += QByteArray(linesAfter + 1, LF);
}

void EscPosGenerator::row(const std::vector<PosColumn>& columns)
{
    std::vector<std::pair<QByteArray, PosColumn>> encoded;
    for (const auto& c : columns)
        encoded.emplace_back(encode(c.text, m_table), c);
    rowEncoded(encoded);
}

void EscPosGenerator::rowEncoded(const std::vector<std::pair<QByteArray, PosColumn>>& columns)
{
    std::vector<std::pair<QByteArray, PosColumn>> next;
    bool continues = false;
    int colIndex = 0;
    for (const auto& [bytes, column] : columns) {
        const double from = columnPosition(colIndex);
        const double to = columnPosition(colIndex + column.width) - kColumnGap;
        // A 6-unit font-A column on 58 mm has 186 dots and holds 15 characters, so 20 split into
        // 15 and 5. At least one character is taken even from a column too narrow for it, or the
        // recursion below would not end.
        const int capacity = std::max(1, int(std::floor((to - from) / charWidth(column.styles))));
        QByteArray now = bytes;
        if (now.size() > capacity) {
            next.emplace_back(now.mid(capacity), column);
            now.truncate(capacity);
            continues = true;
        } else {
            // An empty entry holds the column's place, so that the leftovers of its neighbours
            // stay under their own columns.
            next.emplace_back(QByteArray(), column);
        }
        emitText(now, column.styles, colIndex, column.width);
        colIndex += column.width;
    }
    m_bytes += LF;
    if (continues)
        rowEncoded(next);
}

void EscPosGenerator::hr()
{
    text(QString(charsPerLine(PosFont::A), QLatin1Char('-')));
}

void EscPosGenerator::feed(int lines)
{
    m_bytes += cmd({ESC, 'd', char(lines)});
}

void EscPosGenerator::cut()
{
    // The cutter sits past the print head, so the paper has to advance before the cut or the last
    // lines would stay below it.
    m_bytes += QByteArray(5, LF);
    m_bytes += cmd({GS, 'V', '0'});
}
