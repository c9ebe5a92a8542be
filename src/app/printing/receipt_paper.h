#pragma once

#include "printing/escpos_render.h"

#include <QByteArray>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// An ESC/POS job drawn as thermal paper, scaled to the item's width. The
// natural size is one pixel a printer dot.
class ReceiptPaper : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    // Font-A characters a line: 32 (58 mm), 42 or 48 (80 mm).
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(qreal paperWidth READ paperWidth NOTIFY rendered)
    Q_PROPERTY(qreal paperHeight READ paperHeight NOTIFY rendered)
    Q_PROPERTY(int cutCount READ cutCount NOTIFY rendered)
    Q_PROPERTY(int qrCount READ qrCount NOTIFY rendered)
    // Cash drawer pulses the job sent (shown as a mark, not on paper).
    Q_PROPERTY(int drawerPulses READ drawerPulses NOTIFY rendered)
    Q_PROPERTY(QStringList texts READ texts NOTIFY rendered)
public:
    explicit ReceiptPaper(QQuickItem* parent = nullptr);

    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray& bytes);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    qreal paperWidth() const { return m_size.width(); }
    qreal paperHeight() const { return m_size.height(); }
    int cutCount() const { return m_receipt.cutCount(); }
    int qrCount() const;
    int drawerPulses() const { return m_receipt.drawerPulses; }
    QStringList texts() const { return m_receipt.texts(); }

    void paint(QPainter* painter) override;

signals:
    void bytesChanged();
    void columnsChanged();
    void rendered();

private:
    void render();

    QByteArray m_bytes;
    int m_columns = 48;
    RenderedReceipt m_receipt;
    QSizeF m_size;
};
