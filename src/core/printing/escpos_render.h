#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// What a receipt printer would put on paper for an ESC/POS byte stream,
// worked out without a printer: lines of styled text placed in dots, QR
// codes, raster images, blank feeds and cuts. The bytes may come from
// anywhere, so the reader never trusts a length: unknown commands are
// skipped, counts are clamped to what is there and the output is bounded.

// A run of text with one style, at its place on the line.
struct ReceiptRun {
    int x = 0; // dots from the left edge of the printable area
    QString text;
    bool bold = false;
    bool underline = false;
    bool fontB = false;
    int width = 1; // 1..8, character width multiplier
    int height = 1; // 1..8

    int charDots() const { return (fontB ? 9 : 12) * width; }
    int endX() const { return x + int(text.size()) * charDots(); }
};

struct ReceiptLine {
    enum class Kind { Text, Qr, Image, Cut };
    Kind kind = Kind::Text;
    // Text: the runs, in order; none for a blank line.
    QList<ReceiptRun> runs;
    int align = 0; // 0 left, 1 centre, 2 right (justification at the line's start)
    // Text lines placed with absolute positions keep them; the others are
    // justified as a whole.
    bool positioned = false;
    // Qr: the module matrix, one byte per module (1 dark), row by row.
    int qrModules = 0;
    QByteArray qrMatrix;
    QByteArray qrPayload;
    int moduleDots = 3;
    // Image: a raster image, one pixel per dot.
    QImage image;
    // Extra feed in dots (ESC J) rather than a text line's height.
    int feedDots = 0;
    bool partialCut = false;

    // The text of a text line with its blanks, as laid out in character cells
    // of the first run's font.
    QString text() const;
    int heightDots() const;
    bool qrModule(int x, int y) const { return qrMatrix.at(y * qrModules + x) != 0; }
};

struct RenderedReceipt {
    QList<ReceiptLine> lines;
    int paperDots = 576;
    // Cash drawer pulses (ESC p) the job asks for; nothing goes on paper.
    int drawerPulses = 0;
    // What was skipped or cut short, for logs and tests.
    QStringList problems;

    // Text lines' texts with "<CUT>", "<QR payload>" and "<IMAGE wxh>" marks.
    QStringList texts() const;
    int cutCount() const;
};

// Reads the bytes for a printable area paperDots wide (384 for 58 mm, 576 for
// 80 mm paper); text reaching the right edge wraps as on the printer.
RenderedReceipt renderEscPos(const QByteArray& bytes, int paperDots = 576);

// Printable width in dots for a number of font-A columns (32, 42, 48).
inline int paperDotsForColumns(int columns)
{
    return columns * 12;
}
