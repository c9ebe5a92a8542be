#pragma once

#include "printing/escpos_render.h"

#include <QImage>
#include <QSizeF>

class QPainter;

// Draws a rendered receipt as thermal paper: one unit is one printer dot
// (1/8 mm at 203 dpi). Each cut tears the paper with a zig-zag edge and
// leaves a gap before what follows.
namespace ReceiptPainter
{
QSizeF size(const RenderedReceipt& receipt);
void paint(QPainter& painter, const RenderedReceipt& receipt);
// The receipt at scale pixels a dot, transparent around the paper.
QImage image(const RenderedReceipt& receipt, qreal scale = 1.0);
} // namespace ReceiptPainter
