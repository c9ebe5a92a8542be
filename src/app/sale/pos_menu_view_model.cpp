#include "pos_menu_view_model.h"

#include "catalogue/catalogue.h"
#include "sale_context_of.h"
#include "sales/cart.h"
#include "system_sound.h"

PosMenuViewModel::PosMenuViewModel(QObject* parent)
    : QObject(parent)
{
}

QObject* PosMenuViewModel::catalogue() const
{
    return m_catalogue;
}

void PosMenuViewModel::setCatalogue(QObject* catalogue)
{
    auto* typed = qobject_cast<Catalogue*>(catalogue);
    if (typed == m_catalogue)
        return;
    m_catalogue = typed;
    m_captured = false;
    if (m_complete)
        captureBarcodes();
    emit catalogueChanged();
}

void PosMenuViewModel::componentComplete()
{
    m_complete = true;
    if (!m_catalogue) {
        auto* own = new Catalogue(this);
        own->initializeData();
        m_catalogue = own;
        emit catalogueChanged();
    }
    captureBarcodes();
}

void PosMenuViewModel::captureBarcodes()
{
    // Taken once: barcodes changed while the page is open are seen the next
    // time the sale tab is opened.
    if (m_captured || !m_catalogue)
        return;
    m_barcodeToItem = m_catalogue->barcodeToItem();
    // 0 stands for "no barcode": scanning "0" must not sell an item stored
    // without one.
    m_barcodeToItem.remove(0);
    m_captured = true;
}

bool PosMenuViewModel::scan(const QString& text)
{
    bool ok = false;
    const qint64 code = text.trimmed().toLongLong(&ok, 10);
    const auto found = ok ? m_barcodeToItem.constFind(code) : m_barcodeToItem.constEnd();
    std::optional<double> price;
    if (found != m_barcodeToItem.constEnd() && m_catalogue) {
        if (const auto* p = m_catalogue->itemPrices().find(*found))
            price = *p;
    }
    if (!price) {
        if (!m_silent) {
            playSystemSound(SystemSound::Alert);
            emit soundPlayed(QStringLiteral("alert"));
        }
        emit message(QStringLiteral("❌ Codice non riconosciuto"), true);
        emit scanFailed();
        return false;
    }
    addToCart(*found, *price);
    if (!m_silent) {
        playSystemSound(SystemSound::Click);
        emit soundPlayed(QStringLiteral("click"));
    }
    emit scanned(*found);
    return true;
}

void PosMenuViewModel::addToCart(const QString& name, double price)
{
    if (Cart* cart = m_cart ? m_cart.data() : cartOf(this))
        cart->addItem(name, price);
}
