#include "windows_pos_view_model.h"

#include "catalogue/catalogue.h"
#include "catalogue/vat_codes.h"
#include "common/app_context_of.h"
#include "sales/calculator.h"
#include "sales/cart.h"

WindowsPosViewModel::WindowsPosViewModel(QObject* parent)
    : QObject(parent)
    , m_controller(new CalculatorController(this))
{
}

QObject* WindowsPosViewModel::catalogue() const
{
    return m_catalogue;
}

void WindowsPosViewModel::setCatalogue(QObject* catalogue)
{
    auto* typed = qobject_cast<Catalogue*>(catalogue);
    if (typed == m_catalogue)
        return;
    if (m_catalogue)
        disconnect(m_catalogue, nullptr, this, nullptr);
    m_catalogue = typed;
    if (typed) {
        connect(typed, &Catalogue::changed, this, [this] {
            emit categoriesChanged();
            refreshProducts();
            m_products.refreshPrices();
        });
        connect(typed, &Catalogue::freeAmountVatCodeChanged, this, &WindowsPosViewModel::freeAmountVatCodeChanged);
    }
    emit catalogueChanged();
    emit freeAmountVatCodeChanged();
    emit categoriesChanged();
    refreshProducts();
}

QStringList WindowsPosViewModel::categories() const
{
    return m_catalogue ? m_catalogue->categories() : QStringList();
}

bool WindowsPosViewModel::searching() const
{
    return m_selectedCategory == Catalogue::kSearchCategory;
}

void WindowsPosViewModel::selectCategory(const QString& category)
{
    const bool categoryChanges = category != m_selectedCategory;
    m_selectedCategory = category;
    if (!m_searchQuery.isEmpty()) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
    if (categoryChanges)
        emit selectedCategoryChanged();
    refreshProducts();
}

void WindowsPosViewModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
    if (searching())
        refreshProducts();
}

void WindowsPosViewModel::setCustomPrice(double price)
{
    if (price == m_customPrice)
        return;
    m_customPrice = price;
    emit customPriceChanged();
}

QString WindowsPosViewModel::freeAmountVatCode() const
{
    if (!m_freeAmountVatCode.isEmpty())
        return m_freeAmountVatCode;
    return m_catalogue ? m_catalogue->freeAmountVatCode() : QStringLiteral("22%");
}

void WindowsPosViewModel::setFreeAmountVatCode(const QString& code)
{
    const QString chosen = vatCodes().contains(code) ? code : QString();
    if (chosen == m_freeAmountVatCode)
        return;
    m_freeAmountVatCode = chosen;
    emit freeAmountVatCodeChanged();
}

QStringList WindowsPosViewModel::vatCodes()
{
    return offeredVatCodes();
}

void WindowsPosViewModel::refreshProducts()
{
    QStringList names;
    if (m_catalogue && !m_selectedCategory.isEmpty()) {
        names = searching() ? m_catalogue->searchItems(m_searchQuery) : m_catalogue->itemsOf(m_selectedCategory);
    }
    m_products.setItems(std::move(names), m_catalogue);
}

bool WindowsPosViewModel::tapProduct(const QString& name)
{
    if (m_catalogue) {
        if (const auto* price = m_catalogue->itemPrices().find(name); price && *price) {
            // "3×" on the keypad, then the tile: three units.
            const int units = m_controller ? m_controller->pendingQuantity().value_or(1) : 1;
            for (int i = 0; i < units; ++i)
                addToCart(name, **price);
            if (units > 1)
                m_controller->reset();
            return true;
        }
    }
    if (m_customPrice > 0) {
        // A free amount goes to the VAT code picked for it, unless the item
        // has a code of its own.
        const QString code = m_catalogue ? m_catalogue->freeAmountCodeFor(name, m_freeAmountVatCode) : QString();
        if (Cart* cart = cartOf(this))
            cart->addItem(code.isEmpty() ? name : freeAmountLineName(name, code), m_customPrice, code);
        setFreeAmountVatCode(QString());
        // The calculator reports 0 when it is reset. The value is dropped here
        // as well, so that it cannot be used twice when no calculator is bound
        // to the controller (the narrow arrangement).
        m_controller->reset();
        setCustomPrice(0.0);
        return true;
    }
    emit message(QStringLiteral("⚠️ Inserire prima un prezzo nel calcolatore"), false);
    return false;
}

void WindowsPosViewModel::addToCart(const QString& name, double price)
{
    if (Cart* cart = m_cart ? m_cart.data() : cartOf(this))
        cart->addItem(name, price);
}
