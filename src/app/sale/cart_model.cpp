#include "cart_model.h"

#include "common/fixed.h"
#include "sales/cart_state.h"

CartModel::CartModel(QObject* parent)
    : RowDiffListModel(parent)
{
    connect(&CartState::instance(), &CartState::changed, this, &CartModel::rebuild);
    rebuild();
}

void CartModel::rebuild()
{
    QList<Unit> units;
    units.reserve(m_units.size() + 1);
    for (const auto& line : CartState::bucket())
        for (double price : line.prices)
            units.append({line.name, price});

    replaceRows(m_units, std::move(units));
    emit cartChanged();
}

int CartModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_units.size());
}

QString CartModel::titleAt(int row) const
{
    if (row < 0 || row >= m_units.size())
        return {};
    const auto& unit = m_units[row];
    return unit.name + QStringLiteral(" - €") + toFixed(unit.price, 2);
}

QVariant CartModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_units.size())
        return {};
    const auto& unit = m_units[index.row()];
    switch (role) {
    case NameRole:
        return unit.name;
    case PriceRole:
        return unit.price;
    case TitleRole:
        return titleAt(index.row());
    }
    return {};
}

QHash<int, QByteArray> CartModel::roleNames() const
{
    return {{NameRole, "name"}, {PriceRole, "price"}, {TitleRole, "title"}};
}

int CartModel::totalItems() const
{
    return CartState::totalItems();
}

double CartModel::totalPrice() const
{
    return CartState::totalPrice();
}

QString CartModel::totalText() const
{
    return toFixed(CartState::totalPrice(), 2);
}

bool CartModel::empty() const
{
    return CartState::bucket().isEmpty();
}

int CartModel::lineCount() const
{
    return int(CartState::bucket().size());
}

void CartModel::removeAt(int row)
{
    if (row < 0 || row >= m_units.size())
        return;
    const Unit unit = m_units[row];
    CartState::removeUnit(unit.name, unit.price);
}

void CartModel::clear()
{
    CartState::clearCart();
}
