#pragma once

#include <QAbstractListModel>
#include <QList>
#include <functional>

// A list model whose rows are replaced as a whole list but reported as the
// smallest change: the rows between the unchanged head and tail are removed
// and the new ones inserted. A view keeps the delegates of the rows that
// stay (a scan inserts one cart row, a search keystroke recycles tiles)
// instead of rebuilding every one.
class RowDiffListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `rows` equal to `next`, telling the views. `same` says whether
    // two rows show the same thing.
    template <typename T, typename Same = std::equal_to<T>>
    void replaceRows(QList<T>& rows, QList<T> next, Same same = {})
    {
        const int oldCount = int(rows.size());
        const int newCount = int(next.size());
        int head = 0;
        while (head < oldCount && head < newCount && same(rows[head], next[head]))
            ++head;
        int tail = 0;
        while (tail < oldCount - head && tail < newCount - head
            && same(rows[oldCount - 1 - tail], next[newCount - 1 - tail]))
            ++tail;
        if (oldCount - tail > head) {
            beginRemoveRows({}, head, oldCount - tail - 1);
            rows.remove(head, oldCount - tail - head);
            endRemoveRows();
        }
        if (newCount - tail > head) {
            beginInsertRows({}, head, newCount - tail - 1);
            rows = std::move(next);
            endInsertRows();
        }
    }
};
