#include "customer_display_model.h"

#include "common/app_context_of.h"
#include "common/fixed.h"
#include "sale_counter.h"
#include "sales/cart.h"

namespace
{
QString euros(double value)
{
    const QString text = toFixed(value, 2);
    return QStringLiteral("€") + (text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text);
}
} // namespace

CustomerDisplayModel::CustomerDisplayModel(QObject* parent)
    : QObject(parent)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(DefaultIdleMs);
    connect(&m_idle, &QTimer::timeout, this, &CustomerDisplayModel::becomeIdle);
}

void CustomerDisplayModel::componentComplete()
{
    if (!m_cart)
        setCart(cartOf(this));
    if (SaleCounter* counter = SaleCounter::of(qmlEngine(this)))
        connect(counter, &SaleCounter::salePaid, this, &CustomerDisplayModel::showPaid);
}

void CustomerDisplayModel::setCart(Cart* cart)
{
    if (m_cart)
        disconnect(m_cart, nullptr, this, nullptr);
    m_cart = cart;
    m_units.clear();
    if (cart) {
        connect(cart, &Cart::changed, this, &CustomerDisplayModel::cartChanged);
        for (const auto& line : cart->bucket())
            m_units.insert(line.name, line.prices.size());
        m_state = cart->bucket().isEmpty() ? State::Idle : State::Sale;
    }
    emit changed();
}

QString CustomerDisplayModel::state() const
{
    switch (m_state) {
    case State::Sale:
        return QStringLiteral("sale");
    case State::Paid:
        return QStringLiteral("paid");
    case State::Idle:
        break;
    }
    return QStringLiteral("idle");
}

QString CustomerDisplayModel::totalText() const
{
    return euros(m_cart ? m_cart->totalPrice() : 0.0);
}

void CustomerDisplayModel::setIdleMs(int ms)
{
    ms = std::max(0, ms);
    if (ms == m_idle.interval())
        return;
    m_idle.setInterval(ms);
    if (m_idle.isActive())
        m_idle.start();
    emit idleMsChanged();
}

void CustomerDisplayModel::cartChanged()
{
    QHash<QString, qsizetype> units;
    const auto& lines = m_cart->bucket();
    for (const auto& line : lines) {
        units.insert(line.name, line.prices.size());
        // The unit just added is the last one of the line that grew.
        if (line.prices.size() > m_units.value(line.name)) {
            m_lastItem = line.name;
            m_lastPrice = euros(line.prices.constLast());
        }
    }
    m_units = std::move(units);
    if (!m_units.contains(m_lastItem)) {
        m_lastItem.clear();
        m_lastPrice.clear();
    }
    // An emptied cart that was not paid (emptied by hand, say) has nothing
    // more to show; a paid one is announced right after this change.
    m_state = lines.isEmpty() ? State::Idle : State::Sale;
    m_idle.start();
    emit changed();
}

void CustomerDisplayModel::showPaid(double paid, bool cash, double change, bool hasChange)
{
    m_state = State::Paid;
    m_paidText = euros(paid);
    m_changeText = cash && hasChange ? euros(change) : QString();
    m_lastItem.clear();
    m_lastPrice.clear();
    m_idle.start();
    emit changed();
}

void CustomerDisplayModel::becomeIdle()
{
    // A sale being made stays in view.
    m_state = m_cart && !m_cart->bucket().isEmpty() ? State::Sale : State::Idle;
    emit changed();
}
