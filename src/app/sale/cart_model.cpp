#include "cart_model.h"

#include "common/app_context_of.h"
#include "common/fixed.h"
#include "sales/cart.h"

CartModel::CartModel(QObject* parent)
    : RowDiffListModel(parent)
{
}

CartModel::CartModel(Cart* cart, QObject* parent)
    : RowDiffListModel(parent)
{
    setCart(cart);
}

void CartModel::componentComplete()
{
    if (!m_cart)
        setCart(cartOf(this));
}

void CartModel::setCart(Cart* cart)
{
    if (m_cart)
        disconnect(m_cart, nullptr, this, nullptr);
    m_cart = cart;
    if (cart)
        connect(cart, &Cart::changed, this, &CartModel::rebuild);
    rebuild();
}

void CartModel::rebuild()
{
    QList<Unit> units;
    units.reserve(m_units.size() + 1);
    const QList<CartItemModel> lines = m_cart ? m_cart->bucket() : QList<CartItemModel>();
    for (const auto& line : lines) {
        // Each note goes to the first unit of its price still without one.
        auto notes = m_cart->notesOf(line.name);
        for (double price : line.prices) {
            QString note;
            for (auto it = notes.begin(); it != notes.end(); ++it)
                if (it->first == price) {
                    note = it->second;
                    notes.erase(it);
                    break;
                }
            units.append({line.name, price, note});
        }
    }

    // The line that grew, found by its unit count before and after.
    QHash<QString, int> before;
    for (const auto& unit : std::as_const(m_units))
        ++before[unit.name];
    m_addedRow = -1;
    int row = 0;
    for (const auto& line : lines) {
        row += int(line.prices.size());
        if (line.prices.size() > before.value(line.name))
            m_addedRow = row - 1;
    }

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
    const QString name = unit.note.isEmpty() ? unit.name : unit.name + QLatin1Char(' ') + unit.note;
    return name + QStringLiteral(" - €") + toFixed(unit.price, 2);
}

QString CartModel::nameAt(int row) const
{
    return row >= 0 && row < m_units.size() ? m_units[row].name : QString();
}

int CartModel::lastRowOf(const QString& name) const
{
    for (qsizetype row = m_units.size() - 1; row >= 0; --row)
        if (m_units[row].name == name)
            return int(row);
    return -1;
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
    case NoteRole:
        return unit.note;
    }
    return {};
}

QHash<int, QByteArray> CartModel::roleNames() const
{
    return {{NameRole, "name"}, {PriceRole, "price"}, {TitleRole, "title"}, {NoteRole, "note"}};
}

int CartModel::totalItems() const
{
    return m_cart ? m_cart->totalItems() : 0;
}

double CartModel::totalPrice() const
{
    return m_cart ? m_cart->totalPrice() : 0.0;
}

QString CartModel::totalText() const
{
    return toFixed(totalPrice(), 2);
}

bool CartModel::empty() const
{
    return !m_cart || m_cart->bucket().isEmpty();
}

int CartModel::lineCount() const
{
    return m_cart ? int(m_cart->bucket().size()) : 0;
}

void CartModel::removeAt(int row)
{
    if (row < 0 || row >= m_units.size())
        return;
    const Unit unit = m_units[row];
    if (m_cart)
        m_cart->removeUnit(unit.name, unit.price);
}

void CartModel::addLike(int row)
{
    if (!m_cart || row < 0 || row >= m_units.size())
        return;
    const Unit unit = m_units[row];
    QString vatCode;
    for (const auto& line : m_cart->bucket())
        if (line.name == unit.name)
            vatCode = line.vatCode;
    m_cart->addItem(unit.name, unit.price, vatCode, unit.note);
}

void CartModel::removeLineAt(int row)
{
    if (!m_cart || row < 0 || row >= m_units.size())
        return;
    m_cart->removeItem(m_units[row].name);
    // removeItem leaves the write to the next change: this one is the user's.
    m_cart->saveCartToPrefs();
}

void CartModel::clear()
{
    if (m_cart)
        m_cart->clearCart();
}
