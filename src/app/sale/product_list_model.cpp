#include "product_list_model.h"

#include "catalogue/catalogue.h"
#include "common/fixed.h"

ProductListModel::ProductListModel(QObject* parent)
    : RowDiffListModel(parent)
{
}

void ProductListModel::setItems(QStringList names, const Catalogue* catalogue)
{
    const int oldCount = int(m_names.size());
    if (catalogue != m_catalogue) {
        beginResetModel();
        m_names = std::move(names);
        m_catalogue = catalogue;
        endResetModel();
    } else {
        // The grid keeps the tiles of the rows that stay.
        replaceRows(m_names, std::move(names));
    }
    if (m_names.size() != oldCount)
        emit countChanged();
}

void ProductListModel::refreshPrices()
{
    if (!m_names.isEmpty())
        emit dataChanged(index(0), index(int(m_names.size()) - 1), {PriceTextRole});
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QString ProductListModel::priceText(const Catalogue* catalogue, const QString& name)
{
    if (catalogue) {
        if (const auto* price = catalogue->itemPrices().find(name); price && *price)
            return QStringLiteral("€") + toFixed(**price, 2);
    }
    return QStringLiteral("---");
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return {};
    const QString& name = m_names[index.row()];
    switch (role) {
    case NameRole:
        return name;
    case PriceTextRole:
        return priceText(m_catalogue, name);
    }
    return {};
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    return {{NameRole, "name"}, {PriceTextRole, "priceText"}};
}
