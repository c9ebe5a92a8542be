/*
 * Presents a queue it does not own as a flat list and keeps no copy of the rows: the row count and
 * the values come straight from the queue. The queue's paired signals, before and after a change,
 * become the matching begin and end calls, so views stay in step. Another queue, or none, goes
 * through a full reset.
 */
#include "unsent_receipt_model.h"

#include "sales/unsent_queue.h"

UnsentReceiptModel::UnsentReceiptModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void UnsentReceiptModel::setQueue(UnsentQueue* queue)
{
    beginResetModel();
    if (m_queue)
        disconnect(m_queue, nullptr, this, nullptr);
    m_queue = queue;
    if (queue) {
        // The row count is the queue's live size, so the queue has to announce an insertion before
        // it grows and confirm it after; removal and reload follow the same pairing.
        connect(queue, &UnsentQueue::aboutToInsert, this, [this](int index) { beginInsertRows({}, index, index); });
        connect(queue, &UnsentQueue::inserted, this, [this] { endInsertRows(); });
        connect(queue, &UnsentQueue::aboutToRemove, this, [this](int index) { beginRemoveRows({}, index, index); });
        connect(queue, &UnsentQueue::removed, this, [this] { endRemoveRows(); });
        connect(queue, &UnsentQueue::entryChanged, this, [this](int row) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
        });
        connect(queue, &UnsentQueue::aboutToReload, this, [this] { beginResetModel(); });
        connect(queue, &UnsentQueue::reloaded, this, [this] { endResetModel(); });
    }
    endResetModel();
}

int UnsentReceiptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_queue ? 0 : m_queue->size();
}

QVariant UnsentReceiptModel::data(const QModelIndex& index, int role) const
{
    // The tracked pointer turns null when the queue is destroyed, and rows then read as empty.
    if (!m_queue || !index.isValid() || index.row() >= m_queue->size())
        return {};
    const UnsentReceipt& r = m_queue->receipts().at(index.row());
    switch (role) {
    case TotalRole:
        return QString::number(r.total(), 'f', 2);
    case TimestampRole:
        return r.displayTimestamp();
    case PaymentMethodRole:
        return r.paymentMethod;
    case ToVerifyRole:
        return r.postedAt.has_value();
    }
    return {};
}

QHash<int, QByteArray> UnsentReceiptModel::roleNames() const
{
    return {{TotalRole, "total"}, {TimestampRole, "timestamp"}, {PaymentMethodRole, "paymentMethod"},
        {ToVerifyRole, "toVerify"}};
}
