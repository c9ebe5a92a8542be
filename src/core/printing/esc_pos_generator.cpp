#include "esc_pos_generator.h"

#include <QStringConverter>
#include <cmath>

namespace
{
constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char FS = 0x1c;
constexpr char LF = 0x0a;
// Gap left free at the right end of a column, in dots.
constexpr double kColumnGap = 5;

QByteArray cmd(std::initializer_list<char> bytes)
{
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}
} // namespace

EscPosGenerator::EscPosGenerator(PaperSize paper)
    : m_paper(paper)
{
    m_current.font = PosFont::A;
}

int EscPosGenerator::widthDots() const
{
    return m_paper == PaperSize::Mm80 ? 576 : 384;
}

int EscPosGenerator::charsPerLine(PosFont font) const
{
    if (m_paper == PaperSize::Mm80)
        return font == PosFont::B ? 64 : 48;
    return font == PosFont::B ? 42 : 32;
}

QByteArray EscPosGenerator::encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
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
            out += "EUR";
            continue;
        default:
            break;
        }
        out += c <= 0xff ? char(c) : '?';
    }
    return out;
}

void EscPosGenerator::emitStyles(const PosStyles& styles)
{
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
        m_bytes += cmd({GS, '!', char((styles.width - 1) * 16 + (styles.height - 1))});
        m_current.width = styles.width;
        m_current.height = styles.height;
    }
}

double EscPosGenerator::charWidth(const PosStyles& styles) const
{
    const PosFont font = styles.font.value_or(m_current.font.value_or(PosFont::A));
    return double(widthDots()) / charsPerLine(font) * styles.width;
}

double EscPosGenerator::columnPosition(int colIndex) const
{
    return colIndex == 0 ? 0.0 : double(widthDots()) * colIndex / 12.0 - 1.0;
}

void EscPosGenerator::emitText(const QByteArray& encoded, const PosStyles& styles, int colIndex, int colWidth)
{
    double from = columnPosition(colIndex);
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
    m_bytes += cmd({ESC, '$', char(pos & 0xff), char((pos >> 8) & 0xff)});
    emitStyles(styles);
    m_bytes += cmd({FS, '.'});
    m_bytes += encoded;
}

void EscPosGenerator::text(const QString& text, const PosStyles& styles, int linesAfter)
{
    emitText(encode(text), styles, 0, 12);
    m_bytes += QByteArray(linesAfter + 1, LF);
}

void EscPosGenerator::row(const std::vector<PosColumn>& columns)
{
    std::vector<std::pair<QByteArray, PosColumn>> encoded;
    for (const auto& c : columns)
        encoded.emplace_back(encode(c.text), c);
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
        const int capacity = std::max(1, int(std::floor((to - from) / charWidth(column.styles))));
        QByteArray now = bytes;
        if (now.size() > capacity) {
            next.emplace_back(now.mid(capacity), column);
            now.truncate(capacity);
            continues = true;
        } else {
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
    m_bytes += QByteArray(5, LF);
    m_bytes += cmd({GS, 'V', '0'});
}
