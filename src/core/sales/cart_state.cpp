/*
 * Keeps one cart for the whole process behind static methods, which reach its lines and flags
 * through instance(). A change edits the lines, emits changed() and, except in removeItem and
 * setItemsAdded, requests a save. Requests made before the timer runs share one write, because
 * m_savePending stays set until writeNow starts. The text is built at that moment, so it holds the
 * latest lines and not those of the first request.
 */
#include "cart_state.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

CartState& CartState::instance()
{
    // Created on first use and not deleted, so references to it stay valid until the process ends,
    // even while other static objects are destroyed.
    static CartState* state = new CartState;
    return *state;
}

const QList<CartItemModel>& CartState::bucket()
{
    return instance().m_lines;
}

bool CartState::itemsAdded()
{
    return instance().m_itemsAdded;
}

void CartState::setItemsAdded(bool added)
{
    auto& self = instance();
    if (self.m_itemsAdded == added)
        return;
    self.m_itemsAdded = added;
    emit self.changed();
}

int CartState::indexOf(const QString& name) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].name == name)
            return i;
    return -1;
}

// Units of one name share a line whatever their prices, so names stay unique in the list;
// bucketJson relies on that, as it uses them as keys.
void CartState::addItem(const QString& name, double price)
{
    auto& self = instance();
    int i = self.indexOf(name);
    if (i < 0) {
        self.m_lines.append(CartItemModel{name, {}});
        i = int(self.m_lines.size()) - 1;
    }
    self.m_lines[i].prices.append(price);
    self.m_itemsAdded = true;
    emit self.changed();
    saveCartToPrefs();
}

void CartState::removeItem(const QString& name)
{
    auto& self = instance();
    const int i = self.indexOf(name);
    if (i >= 0)
        self.m_lines.removeAt(i);
    if (self.m_lines.isEmpty())
        self.m_itemsAdded = false;
    emit self.changed();
}

void CartState::clearCart()
{
    auto& self = instance();
    self.m_lines.clear();
    self.m_itemsAdded = false;
    emit self.changed();
    saveCartToPrefs();
}

bool CartState::removeUnit(const QString& name, double price)
{
    auto& self = instance();
    const int i = self.indexOf(name);
    if (i < 0)
        return false;
    auto& prices = self.m_lines[i].prices;
    // The match is exact, so the price must be the stored double and not a rounded or recomputed
    // one. With [2.0, 1.5, 2.0], asking for 2.0 removes the first and leaves [1.5, 2.0].
    const auto it = std::find(prices.begin(), prices.end(), price);
    if (it == prices.end())
        return false;
    prices.erase(it);
    if (prices.isEmpty())
        self.m_lines.removeAt(i);
    emit self.changed();
    saveCartToPrefs();
    return true;
}

// With price 3.33, rate 0.22 and discount 0.5 the sum is about 1.665; times 20 is 33.3, which
// rounds to 33 and gives 1.65.
double CartState::discountedPrice(double price, double rate, double discount)
{
    // Net of VAT, discounted, VAT added back, rounded to 0.05 with halves away
    // from zero. The order of the operations is part of the result: the rate
    // can move a price that falls on a half step to either neighbour.
    const double net = price / (rate + 1) * (1 - discount);
    return std::round((net + net * rate) * 20) / 20;
}

void CartState::applyDiscountDirectly(const QHash<QString, double>& vatRates, double discount)
{
    auto& self = instance();
    discount = std::clamp(discount, 0.0, 1.0);
    for (auto& line : self.m_lines) {
        const double rate = vatRates.value(line.name, 0.22);
        for (double& p : line.prices)
            p = discountedPrice(p, rate, discount);
    }
    emit self.changed();
    saveCartToPrefs();
}

// Units that are no longer in the cart are skipped. The list must be a copy such as
// toCartItemList() returns: walking bucket() itself would break as removeUnit erases lines.
void CartState::removeUnits(const QList<CartItemModel>& lines)
{
    for (const auto& line : lines)
        for (const double price : line.prices)
            removeUnit(line.name, price);
}

double CartState::totalPrice()
{
    double total = 0;
    for (const auto& line : bucket())
        total += line.total();
    return total;
}

int CartState::totalItems()
{
    int count = 0;
    for (const auto& line : bucket())
        count += int(line.prices.size());
    return count;
}

QList<CartItemModel> CartState::toCartItemList()
{
    return bucket();
}

void CartState::saveCartToPrefs()
{
    auto& self = instance();
    if (self.m_savePending)
        return;
    self.m_savePending = true;
    // Capturing the reference is sound because the instance is not destroyed before the timer
    // runs.
    QTimer::singleShot(0, &self, [&self] { self.writeNow(); });
}

QString CartState::bucketJson()
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& line : bucket())
        object[line.name.toStdString()] = line.toJson()["prices"].dump();
    return QString::fromStdString(object.dump());
}

void CartState::writeNow()
{
    // Lowered before the write, so that a failure does not block later saves.
    m_savePending = false;
    try {
        PreferenceStore::instance().setString(QStringLiteral("cart_bucket"), bucketJson());
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), QStringLiteral("saveCartToPrefs"));
    }
}
