#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

enum class PaperSize { Mm58, Mm80 };
enum class PosAlign { Left = 0, Center = 1, Right = 2 };
enum class PosFont { A, B };

struct PosStyles {
    PosAlign align = PosAlign::Left;
    bool bold = false;
    bool underline = false;
    std::optional<PosFont> font = PosFont::A; // unset: keep the current font
    int height = 1; // 1..8
    int width = 1; // 1..8

    static PosStyles centered() { return {.align = PosAlign::Center}; }
    bool operator==(const PosStyles&) const = default;
};

// One column of a row: its width on the 12-unit grid and its own style.
struct PosColumn {
    QString text;
    int width = 12;
    PosStyles styles;
};

// Builds the byte stream of one ESC/POS job. Styles are sent only when they
// change; texts are encoded in Latin-1, and what Latin-1 cannot hold is
// replaced ("€" becomes "EUR", anything else "?") so a receipt always prints.
class EscPosGenerator
{
public:
    explicit EscPosGenerator(PaperSize paper);

    PaperSize paper() const { return m_paper; }
    int widthDots() const;
    int charsPerLine(PosFont font) const;

    // The text, then one LF plus one per blank line after.
    void text(const QString& text, const PosStyles& styles = {}, int linesAfter = 0);
    // Columns whose widths add up to 12; a text longer than its column
    // continues in the same column on the following rows.
    void row(const std::vector<PosColumn>& columns);
    // A font-A line of "-".
    void hr();
    void feed(int lines);
    // Five LF and a full cut.
    void cut();

    const QByteArray& bytes() const { return m_bytes; }

    // Latin-1 bytes of the text after the printer substitutions.
    static QByteArray encode(const QString& text);

private:
    void emitText(const QByteArray& encoded, const PosStyles& styles, int colIndex, int colWidth);
    void emitStyles(const PosStyles& styles);
    double charWidth(const PosStyles& styles) const;
    double columnPosition(int colIndex) const;
    void rowEncoded(const std::vector<std::pair<QByteArray, PosColumn>>& columns);

    PaperSize m_paper;
    PosStyles m_current;
    QByteArray m_bytes;
};
