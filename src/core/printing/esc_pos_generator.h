#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

enum class PaperSize { Mm58, Mm80 };
enum class PosAlign { Left = 0, Center = 1, Right = 2 };
enum class PosFont { A, B };
// The printer's character table, selected with ESC t n at the start of every
// job. PrinterDefault sends no ESC t and leaves the printer's own table.
enum class CodeTable { PrinterDefault = -1, Wpc1252 = 16, Pc858 = 19 };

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

// A pulse on the cash drawer's connector (ESC p m t1 t2): pin 2 or pin 5 of
// the printer's drawer socket, held on for onTime and then off for offTime,
// both in units of 2 ms (the printer takes offTime as at least onTime).
struct DrawerPulse {
    int pin = 2; // 2 or 5
    int onTime = 25; // 1..255
    int offTime = 250; // 1..255
    bool operator==(const DrawerPulse&) const = default;
};

// Builds the byte stream of one ESC/POS job. A job starts with ESC @ and,
// unless the table is the printer's own, ESC t with the table. Styles are sent
// only when they change; texts are encoded in the table, and what it cannot
// hold is replaced ("?") so a receipt always prints.
class EscPosGenerator
{
public:
    explicit EscPosGenerator(PaperSize paper, CodeTable table = CodeTable::Wpc1252);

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
    // Opens the cash drawer (ESC p); the printer fires it as it reaches the
    // command, so a job puts it where the drawer should open.
    void openDrawer(const DrawerPulse& pulse);

    const QByteArray& bytes() const { return m_bytes; }

    // The text's bytes in the table, after the printer substitutions. With
    // the printer's own table the bytes are Latin-1 and "€" becomes "EUR".
    static QByteArray encode(const QString& text, CodeTable table);

private:
    void emitText(const QByteArray& encoded, const PosStyles& styles, int colIndex, int colWidth);
    void emitStyles(const PosStyles& styles);
    double charWidth(const PosStyles& styles) const;
    double columnPosition(int colIndex) const;
    void rowEncoded(const std::vector<std::pair<QByteArray, PosColumn>>& columns);

    PaperSize m_paper;
    CodeTable m_table;
    PosStyles m_current;
    QByteArray m_bytes;
};
