#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class UnsentQueue;

// The queue of unsent receipts as the dialog lists it, one row per sale, read
// from the queue when a row is drawn. A sale sent or added moves only its own
// row, so a walk over a long queue never rebuilds the list.
class UnsentReceiptModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by SaleCounter")
public:
    enum Role {
        TotalRole = Qt::UserRole + 1, // "6.75"
        TimestampRole, // "2025-03-05 14:07:09.123"
        PaymentMethodRole,
        ToVerifyRole, // posted once without an answer
    };

    explicit UnsentReceiptModel(QObject* parent = nullptr);
    void setQueue(UnsentQueue* queue);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QPointer<UnsentQueue> m_queue;
};
