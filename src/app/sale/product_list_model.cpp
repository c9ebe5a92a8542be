#include "product_list_model.h"

#include "catalogue/catalogue.h"
#include "common/fixed.h"

ProductListModel::ProductListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ProductListModel::setItems(QStringList names, const Catalogue* catalogue)
{
    const bool countChanges = names.size() != m_names.size();
    beginResetModel();
    m_names = std::move(names);
    m_catalogue = catalogue;
    endResetModel();
    if (countChanges)
        emit countChanged();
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
