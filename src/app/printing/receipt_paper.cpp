#include "receipt_paper.h"

#include "receipt_painter.h"

#include <QPainter>
#include <algorithm>

ReceiptPaper::ReceiptPaper(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    render();
}

void ReceiptPaper::setBytes(const QByteArray& bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    emit bytesChanged();
    render();
}

void ReceiptPaper::setColumns(int columns)
{
    columns = std::clamp(columns, 16, 80);
    if (columns == m_columns)
        return;
    m_columns = columns;
    emit columnsChanged();
    render();
}

int ReceiptPaper::qrCount() const
{
    return int(std::count_if(m_receipt.lines.cbegin(), m_receipt.lines.cend(),
        [](const ReceiptLine& l) { return l.kind == ReceiptLine::Kind::Qr; }));
}

void ReceiptPaper::render()
{
    m_receipt = renderEscPos(m_bytes, paperDotsForColumns(m_columns));
    m_size = ReceiptPainter::size(m_receipt);
    setImplicitSize(m_size.width(), m_size.height());
    emit rendered();
    update();
}

void ReceiptPaper::paint(QPainter* painter)
{
    if (m_size.isEmpty())
        return;
    const qreal scale = width() / m_size.width();
    painter->scale(scale, scale);
    ReceiptPainter::paint(*painter, m_receipt);
}
