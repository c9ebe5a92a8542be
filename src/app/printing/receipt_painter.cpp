#include "receipt_painter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace
{
// The unprintable margin of the paper on each side, and the paper left
// above the first line and below the last before a tear.
constexpr qreal kMargin = 16;
constexpr qreal kTopBottom = 12;
// The gap between two pieces torn at a cut, and the depth of a tear's teeth.
constexpr qreal kTearGap = 28;
constexpr qreal kTooth = 8;
const QColor kPaper(0xfd, 0xfc, 0xf6);
const QColor kInk(0x22, 0x22, 0x26);

struct Piece {
    qreal top = 0;
    qreal bottom = 0;
    bool tornTop = false;
    bool tornBottom = false;
};

// Splits the receipt at its cuts; the y of every line is given in tops.
QList<Piece> pieces(const RenderedReceipt& receipt, QList<qreal>* tops)
{
    QList<Piece> out;
    Piece current;
    qreal y = kTopBottom;
    bool open = false;
    for (const auto& line : receipt.lines) {
        if (line.kind == ReceiptLine::Kind::Cut) {
            if (!open) // a cut of untouched paper: just a tear
                current.top = y - kTopBottom;
            current.bottom = y + kTopBottom;
            current.tornBottom = true;
            out << current;
            tops->append(y);
            current = Piece();
            current.top = current.bottom = out.last().bottom + kTearGap;
            current.tornTop = true;
            y = current.top + kTopBottom;
            open = false;
            continue;
        }
        if (!open) {
            current.top = y - kTopBottom;
            open = true;
        }
        tops->append(y);
        y += line.heightDots();
    }
    if (open) {
        current.bottom = y + kTopBottom;
        out << current;
    }
    return out;
}

qreal paperWidth(const RenderedReceipt& receipt)
{
    return receipt.paperDots + 2 * kMargin;
}

// A zig-zag edge from left to right at y, teeth pointing by dir (+1 down).
void tornEdge(QPainterPath& path, qreal width, qreal y, int dir, bool leftToRight)
{
    const int teeth = std::max(1, int(width / (2 * kTooth)));
    const qreal step = width / teeth;
    for (int k = 1; k <= teeth; ++k) {
        const qreal x0 = leftToRight ? (k - 1) * step : width - (k - 1) * step;
        const qreal x1 = leftToRight ? k * step : width - k * step;
        path.lineTo((x0 + x1) / 2, y + dir * kTooth);
        path.lineTo(x1, y);
    }
}

void paintPiece(QPainter& painter, const Piece& piece, qreal width)
{
    QPainterPath path;
    const qreal top = piece.tornTop ? piece.top + kTooth : piece.top;
    path.moveTo(0, top);
    if (piece.tornTop)
        tornEdge(path, width, top, -1, true);
    else
        path.lineTo(width, top);
    const qreal bottom = piece.tornBottom ? piece.bottom - kTooth : piece.bottom;
    path.lineTo(width, bottom);
    if (piece.tornBottom)
        tornEdge(path, width, bottom, +1, false);
    else
        path.lineTo(0, bottom);
    path.closeSubpath();
    painter.fillPath(path, kPaper);
}

// A monospace font whose advance is exactly `advance` dots.
QFont cellFont(qreal advance, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(bold);
    font.setPixelSize(20);
    const qreal measured = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
    if (measured > 0)
        font.setPixelSize(std::max(4, int(std::floor(20 * advance / measured))));
    return font;
}

qreal alignedX(const ReceiptLine& line, qreal extent, qreal paperDots)
{
    if (line.align == 1)
        return std::max<qreal>(0, (paperDots - extent) / 2);
    if (line.align == 2)
        return std::max<qreal>(0, paperDots - extent);
    return 0;
}

void paintText(QPainter& painter, const ReceiptLine& line, qreal top, qreal paperDots)
{
    if (line.runs.isEmpty())
        return;
    qreal glyph = 24;
    for (const auto& run : line.runs)
        glyph = std::max<qreal>(glyph, (run.fontB ? 17 : 24) * run.height);
    qreal offset = 0;
    if (!line.positioned) {
        const int start = line.runs.first().x;
        offset = alignedX(line, line.runs.last().endX() - start, paperDots) - start;
    }
    for (const auto& run : line.runs) {
        const QFont font = cellFont(run.fontB ? 9 : 12, run.bold);
        const QFontMetricsF metrics(font);
        // Characters sit on a common baseline at the bottom of the tallest cell.
        const qreal baseline = top + glyph - metrics.descent() * run.height;
        painter.setFont(font);
        painter.setPen(kInk);
        const qreal x0 = kMargin + offset + run.x;
        for (qsizetype k = 0; k < run.text.size(); ++k) {
            painter.save();
            painter.translate(x0 + k * run.charDots(), baseline);
            painter.scale(run.width, run.height);
            painter.drawText(QPointF(0, 0), QString(run.text.at(k)));
            painter.restore();
        }
        if (run.underline)
            painter.fillRect(QRectF(x0, top + glyph - 1, run.endX() - run.x, 2), kInk);
    }
}

void paintQr(QPainter& painter, const ReceiptLine& line, qreal top, qreal paperDots)
{
    const qreal side = line.qrModules * line.moduleDots;
    const qreal left = kMargin + alignedX(line, side, paperDots);
    for (int y = 0; y < line.qrModules; ++y)
        for (int x = 0; x < line.qrModules; ++x)
            if (line.qrModule(x, y))
                painter.fillRect(
                    QRectF(left + x * line.moduleDots, top + y * line.moduleDots, line.moduleDots, line.moduleDots),
                    kInk);
}
} // namespace

namespace ReceiptPainter
{

QSizeF size(const RenderedReceipt& receipt)
{
    QList<qreal> tops;
    const auto all = pieces(receipt, &tops);
    return {paperWidth(receipt), all.isEmpty() ? 2 * kTopBottom : all.last().bottom};
}

void paint(QPainter& painter, const RenderedReceipt& receipt)
{
    QList<qreal> tops;
    const auto all = pieces(receipt, &tops);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const auto& piece : all)
        paintPiece(painter, piece, paperWidth(receipt));
    // QR modules and image dots stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (qsizetype i = 0; i < receipt.lines.size(); ++i) {
        const auto& line = receipt.lines[i];
        switch (line.kind) {
        case ReceiptLine::Kind::Text:
            paintText(painter, line, tops[i], receipt.paperDots);
            break;
        case ReceiptLine::Kind::Qr:
            paintQr(painter, line, tops[i], receipt.paperDots);
            break;
        case ReceiptLine::Kind::Image: {
            const qreal left = kMargin + alignedX(line, line.image.width(), receipt.paperDots);
            painter.drawImage(QPointF(left, tops[i]), line.image);
            break;
        }
        case ReceiptLine::Kind::Cut:
            break;
        }
    }
    painter.restore();
}

QImage image(const RenderedReceipt& receipt, qreal scale)
{
    const QSizeF natural = size(receipt);
    QImage out(int(std::ceil(natural.width() * scale)), int(std::ceil(natural.height() * scale)),
        QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.scale(scale, scale);
    paint(painter, receipt);
    return out;
}

} // namespace ReceiptPainter
