/*
 * Holds the lines of a sale in memory, with a side table of notes tied to units by item name and
 * price rather than by position. Operations that save raise m_savePending and queue a zero timer;
 * the timer or writePendingSave(), whichever runs first, stores the lines as they are then and
 * lowers the flag, so the other finds nothing to do. Notes, the lines' own VAT codes and the
 * lottery code are not part of the stored text.
 */
#include "cart.h"

#include "calculator.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

Cart::Cart(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

void Cart::setItemsAdded(bool added)
{
    if (m_itemsAdded == added)
        return;
    m_itemsAdded = added;
    emit changed();
}

int Cart::indexOf(const QString& name) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].name == name)
            return i;
    return -1;
}

void Cart::addItem(const QString& name, double price, const QString& vatCode, const QString& note)
{
    if (!note.isEmpty())
        m_notes[name].append({price, note});
    int i = indexOf(name);
    // Only a new line takes vatCode; a later unit of the same name joins the line under the code
    // it already has.
    if (i < 0) {
        m_lines.append(CartItemModel{name, {}, vatCode});
        i = int(m_lines.size()) - 1;
    }
    m_lines[i].prices.append(price);
    m_itemsAdded = true;
    emit changed();
    saveCartToPrefs();
}

void Cart::addLines(const QList<CartItemModel>& lines)
{
    for (const auto& line : lines)
        for (const double price : line.prices)
            addItem(line.name, price, line.vatCode);
}

void Cart::removeItem(const QString& name)
{
    const int i = indexOf(name);
    if (i >= 0)
        m_lines.removeAt(i);
    m_notes.remove(name);
    if (m_lines.isEmpty())
        m_itemsAdded = false;
    emit changed();
}

void Cart::clearCart()
{
    m_lines.clear();
    m_notes.clear();
    m_itemsAdded = false;
    emit changed();
    saveCartToPrefs();
}

bool Cart::removeUnit(const QString& name, double price)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    auto& prices = m_lines[i].prices;
    // Exact comparison of doubles, so the caller must pass the price as the cart holds it: once a
    // discount has turned 1.99 into 1.80, 1.99 finds nothing.
    const auto it = std::find(prices.begin(), prices.end(), price);
    if (it == prices.end())
        return false;
    prices.erase(it);
    dropNote(name, price);
    // prices refers into this line, so it must not be used after the removal.
    if (prices.isEmpty())
        m_lines.removeAt(i);
    // An emptied cart has nothing added, however it was emptied (the
    // "Totale" tab stops pulsing).
    if (m_lines.isEmpty())
        m_itemsAdded = false;
    emit changed();
    saveCartToPrefs();
    return true;
}

void Cart::dropNote(const QString& name, double price)
{
    const auto found = m_notes.find(name);
    if (found == m_notes.end())
        return;
    auto& notes = found.value();
    for (auto it = notes.begin(); it != notes.end(); ++it)
        if (it->first == price) {
            notes.erase(it);
            break;
        }
    if (notes.isEmpty())
        m_notes.erase(found);
}

double Cart::discountedPrice(double price, double rate, double discount)
{
    // Net of VAT, discounted, VAT added back, rounded to 0.05 with halves away
    // from zero. The order of the operations is part of the result: the rate
    // can move a price that falls on a half step to either neighbour.
    const double net = price / (rate + 1) * (1 - discount);
    // Algebraically the rate cancels out, leaving price × (1 - discount); it matters only through
    // floating-point error. 1.99 at 10% off is 1.791, times 20 is 35.82, rounded 36, so 1.80.
    return std::round((net + net * rate) * 20) / 20;
}

void Cart::applyDiscountDirectly(const QHash<QString, double>& vatRates, double discount)
{
    // A negative discount would raise prices and one above 1 would make them negative. Prices are
    // overwritten, so discounts compound: 10% twice takes 10.00 to 9.00, then 8.10.
    discount = std::clamp(discount, 0.0, 1.0);
    m_notes.clear(); // a weight times the list price no longer gives the unit's price
    for (auto& line : m_lines) {
        const double rate = line.vatCode.isEmpty() ? vatRates.value(line.name, 0.22) : parseVatValue(line.vatCode);
        for (double& p : line.prices)
            p = discountedPrice(p, rate, discount);
    }
    emit changed();
    saveCartToPrefs();
}

void Cart::removeUnits(const QList<CartItemModel>& lines)
{
    // Pass a copy, not bucket() itself: removeUnit() edits m_lines while this loop runs. Units no
    // longer in the cart are skipped.
    for (const auto& line : lines)
        for (const double price : line.prices)
            removeUnit(line.name, price);
}

double Cart::totalPrice() const
{
    return totalOf(m_lines);
}

int Cart::totalItems() const
{
    int count = 0;
    for (const auto& line : m_lines)
        count += int(line.prices.size());
    return count;
}

void Cart::saveCartToPrefs()
{
    if (m_savePending)
        return;
    m_savePending = true;
    // The cart is the timer's context: a cart destroyed first takes the write with it.
    QTimer::singleShot(0, this, [this] {
        // writePendingSave() may have stored the cart since the timer was queued.
        if (m_savePending)
            writeNow();
    });
}

void Cart::writePendingSave()
{
    if (!m_savePending)
        return;
    // The flag falls only after the write: if setString() throws, the exception reaches the caller
    // and the queued timer still tries.
    m_prefs.setString(QStringLiteral("cart_bucket"), bucketJson());
    m_savePending = false;
}

QString Cart::bucketJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // The prices are stored as a string holding JSON, not as a nested array: two units at 1.2 give
    // "[1.2,1.2]". The ordered object keeps the order of the lines.
    for (const auto& line : m_lines)
        object[line.name.toStdString()] = line.toJson()["prices"].dump();
    return QString::fromStdString(object.dump());
}

void Cart::writeNow()
{
    // Lowered before the write, so after a failure the next saving change can queue a new one. The
    // exception is logged here because this runs from a timer, with no caller to handle it.
    m_savePending = false;
    try {
        m_prefs.setString(QStringLiteral("cart_bucket"), bucketJson());
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), QStringLiteral("saveCartToPrefs"));
    }
}

void Cart::setLotteryCode(const QString& code)
{
    if (code == m_lotteryCode)
        return;
    m_lotteryCode = code;
    emit lotteryCodeChanged();
}
