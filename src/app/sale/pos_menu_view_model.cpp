#include "pos_menu_view_model.h"

#include "catalogue/catalogue.h"
#include "common/app_context_of.h"
#include "sales/cart.h"
#include "storage/preference_store.h"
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
    // Without one given, the screen sells from the application's catalogue.
    if (!m_catalogue) {
        if (AppContext* context = appContextOf(this)) {
            m_catalogue = &context->catalogue();
            emit catalogueChanged();
        }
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
    m_sharedBarcodes.clear();
    QHash<qint64, QStringList> holders;
    for (const auto& entry : m_catalogue->barCodes())
        if (entry.value() != 0)
            holders[entry.value()].append(entry.key());
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        if (it.value().size() > 1)
            m_sharedBarcodes.insert(it.key(), it.value());
    m_scalePatterns = storedScalePatterns(m_catalogue->store());
    m_captured = true;
}

void PosMenuViewModel::fail(const QString& text)
{
    if (!m_silent) {
        playSystemSound(SystemSound::Alert);
        emit soundPlayed(QStringLiteral("alert"));
    }
    emit message(text, true);
    emit scanFailed();
}

std::optional<bool> PosMenuViewModel::scanScaleLabel(const QString& code)
{
    if (m_scalePatterns.isEmpty() || !m_catalogue)
        return std::nullopt;
    const ScaleSale sale = readScaleSale(code, m_scalePatterns, *m_catalogue);
    switch (sale.outcome) {
    case ScaleSale::Outcome::NotScale:
        return std::nullopt;
    case ScaleSale::Outcome::BadCheckDigit:
        fail(QStringLiteral("❌ Etichetta della bilancia non valida (cifra di controllo errata)"));
        return false;
    case ScaleSale::Outcome::UnknownItem:
        fail(QStringLiteral("❌ Nessun articolo con il codice bilancia ") + QString::number(sale.label.itemCode));
        return false;
    case ScaleSale::Outcome::Sold:
        break;
    }
    if (sale.holders.size() > 1) {
        QVariantList rows;
        for (const QString& holder : sale.holders) {
            const ScaleSale unit = scaleSaleFor(sale.label, holder, *m_catalogue);
            rows.append(QVariantMap{{QStringLiteral("name"), holder},
                {QStringLiteral("price"), QStringLiteral("€") + QString::number(unit.price, 'f', 2)}});
        }
        m_choice = sale.holders;
        m_choiceLabel = sale.label;
        emit choiceRequested(code.trimmed(), rows);
        return true;
    }
    addScanned(sale.item, sale.price, sale.note);
    return true;
}

bool PosMenuViewModel::scan(const QString& text)
{
    m_choice.clear();
    m_choiceLabel.reset();
    if (const auto scale = scanScaleLabel(text))
        return *scale;
    bool ok = false;
    const qint64 code = text.trimmed().toLongLong(&ok, 10);
    const auto found = ok ? m_barcodeToItem.constFind(code) : m_barcodeToItem.constEnd();
    std::optional<double> price;
    QString item;
    if (found != m_barcodeToItem.constEnd() && m_catalogue) {
        item = *found;
        if (const auto* p = m_catalogue->itemPrices().find(item))
            price = *p;
    }
    if (const auto shared = m_sharedBarcodes.constFind(code);
        ok && shared != m_sharedBarcodes.constEnd() && m_catalogue) {
        // Only the holders that can be sold by scanning (those with a price).
        QVariantList rows;
        QStringList sellable;
        for (const QString& holder : shared.value()) {
            const auto* p = m_catalogue->itemPrices().find(holder);
            if (!p || !*p)
                continue;
            sellable << holder;
            rows.append(QVariantMap{{QStringLiteral("name"), holder},
                {QStringLiteral("price"), QStringLiteral("€") + QString::number(**p, 'f', 2)}});
        }
        if (sellable.size() > 1) {
            m_choice = sellable;
            emit choiceRequested(QString::number(code), rows);
            return true;
        }
        if (sellable.size() == 1) {
            item = sellable.first();
            price = *m_catalogue->itemPrices().find(item);
        }
    }
    if (!price) {
        fail(QStringLiteral("❌ Codice non riconosciuto"));
        return false;
    }
    addScanned(item, *price);
    return true;
}

bool PosMenuViewModel::pickScanned(const QString& name)
{
    if (!m_catalogue || !m_choice.contains(name))
        return false;
    m_choice.clear();
    if (const auto label = std::exchange(m_choiceLabel, std::nullopt)) {
        const ScaleSale unit = scaleSaleFor(*label, name, *m_catalogue);
        if (unit.outcome != ScaleSale::Outcome::Sold)
            return false;
        addScanned(unit.item, unit.price, unit.note);
        return true;
    }
    const auto* price = m_catalogue->itemPrices().find(name);
    if (!price || !*price)
        return false; // its price was taken away while the choice was open
    addScanned(name, **price);
    return true;
}

void PosMenuViewModel::addScanned(const QString& name, double price, const QString& note)
{
    const int units = m_quantities ? m_quantities->pendingQuantity().value_or(1) : 1;
    for (int i = 0; i < units; ++i)
        addToCart(name, price, note);
    if (units > 1)
        m_quantities->reset();
    if (!m_silent) {
        playSystemSound(SystemSound::Click);
        emit soundPlayed(QStringLiteral("click"));
    }
    emit scanned(name);
}

void PosMenuViewModel::addToCart(const QString& name, double price, const QString& note)
{
    if (Cart* cart = m_cart ? m_cart.data() : cartOf(this))
        cart->addItem(name, price, {}, note);
}
