#include "mobile_pos_view_model.h"

#include "common/app_context_of.h"
#include "home/home_view_model.h"
#include "sale_counter.h"
#include "sales/cart.h"

#include <cmath>

MobilePosViewModel::MobilePosViewModel(QObject* parent)
    : QObject(parent)
{
}

void MobilePosViewModel::componentComplete()
{
    m_cart = cartOf(this);
    if (m_cart)
        connect(m_cart, &Cart::changed, this, &MobilePosViewModel::cartChanged);
    emit cartChanged();
    if (SaleCounter* counter = SaleCounter::of(qmlEngine(this)))
        if (HomeViewModel* home = counter->home())
            home->setNarrowSaleScreen(this);
}

QObject* MobilePosViewModel::catalogue() const
{
    return m_catalogue;
}

void MobilePosViewModel::setCatalogue(QObject* catalogue)
{
    auto* typed = qobject_cast<Catalogue*>(catalogue);
    if (typed == m_catalogue)
        return;
    m_catalogue = typed;
    emit catalogueChanged();
}

bool MobilePosViewModel::itemsAdded() const
{
    return m_cart && m_cart->itemsAdded();
}

int MobilePosViewModel::totalItems() const
{
    return m_cart ? m_cart->totalItems() : 0;
}

std::optional<double> MobilePosViewModel::parsePrice(const QString& text)
{
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    // "inf", "nan" and overflowing exponents would reach the queue's JSON.
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

void MobilePosViewModel::pickProduct(const QString& name)
{
    if (m_catalogue && m_cart) {
        if (const auto* price = m_catalogue->itemPrices().find(name); price && *price) {
            m_cart->addItem(name, **price);
            return;
        }
    }
    emit priceRequested(name);
}

bool MobilePosViewModel::addAtPrice(const QString& name, const QString& text)
{
    const std::optional<double> price = parsePrice(text);
    if (!price) {
        emit message(QStringLiteral("Prezzo non valido"), true);
        return false;
    }
    if (!m_cart)
        return false;
    // The typed amount goes to the catalogue's VAT code for free amounts,
    // unless the item has a code of its own.
    const QString code = m_catalogue ? m_catalogue->freeAmountCodeFor(name) : QString();
    m_cart->addItem(code.isEmpty() ? name : freeAmountLineName(name, code), *price, code);
    return true;
}

void MobilePosViewModel::goToTotaleTab()
{
    emit totaleTabRequested();
}
