#include "articoli_menu_view_model.h"

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_json.h"
#include "catalogue/scale_barcode.h"
#include "catalogue/vat_codes.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "storage/preference_store.h"

#include <QRegularExpression>
#include <cmath>
#include <utility>

namespace
{
QString duplicateItemMessage(const QString& name)
{
    return QStringLiteral("The item \"") + name + QStringLiteral("\" is already present in a category.");
}
QString duplicateCategoryMessage(const QString& name)
{
    return QStringLiteral("The category \"") + name + QStringLiteral("\" is already present.");
}
QString barcodeTakenMessage(const QString& holder)
{
    return QStringLiteral("Codice a barre già usato da \"") + holder + QStringLiteral("\".");
}
const QString kInvalidPrice = QStringLiteral("Prezzo non valido");
constexpr int kDuplicateMessageMs = 2000;
} // namespace

ArticoliMenuViewModel::ArticoliMenuViewModel(QObject* parent)
    : QObject(parent)
{
    // A change of the catalogue or of a chosen category redraws the item
    // drop-downs (a removed item leaves them at once).
    connect(this, &ArticoliMenuViewModel::catalogueRevised, this, &ArticoliMenuViewModel::itemListsChanged);
    connect(this, &ArticoliMenuViewModel::choicesChanged, this, &ArticoliMenuViewModel::itemListsChanged);
}

QObject* ArticoliMenuViewModel::catalogueObject() const
{
    return m_catalogue;
}

void ArticoliMenuViewModel::setCatalogue(QObject* catalogue)
{
    auto* c = qobject_cast<Catalogue*>(catalogue);
    if (c == m_catalogue)
        return;
    if (m_catalogue)
        disconnect(m_catalogue, nullptr, this, nullptr);
    m_catalogue = c;
    m_lastAdd.reset();
    if (m_catalogue) {
        connect(m_catalogue, &Catalogue::changed, this, [this] {
            updateFilter();
            emit catalogueRevised();
        });
        connect(m_catalogue, &Catalogue::saveFailed, this, &ArticoliMenuViewModel::giveBackLostAdd);
    }
    m_list.setCatalogue(c);
    updateFilter();
    emit catalogueChanged();
    emit catalogueRevised();
}

QStringList ArticoliMenuViewModel::vatCodes() const
{
    return offeredVatCodes();
}

QStringList ArticoliMenuViewModel::categoryNames() const
{
    return m_catalogue ? m_catalogue->categoryNames() : QStringList();
}

QStringList ArticoliMenuViewModel::itemsOf(const QString& category) const
{
    return m_catalogue ? m_catalogue->itemsOf(category) : QStringList();
}

std::optional<double> ArticoliMenuViewModel::parsePrice(const QString& text)
{
    // A decimal number; Italian users type the decimal comma, so one comma
    // reads as the point.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString t = text.trimmed();
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<qint64> ArticoliMenuViewModel::parseInteger(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!integer.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

void ArticoliMenuViewModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    updateFilter();
}

void ArticoliMenuViewModel::updateFilter()
{
    QString filter;
    if (m_catalogue)
        if (const auto code = parseInteger(m_searchText))
            filter = m_catalogue->itemForBarcode(*code).value_or(QString());
    m_filter = filter;
    m_list.setFilter(filter);
    emit searchChanged();
}

std::optional<ArticoliMenuViewModel::ItemFields> ArticoliMenuViewModel::checkedFields(const QString& item)
{
    // An empty price field means "no price"; anything else must be a price,
    // or the item would be stored without one while the user sees success.
    ItemFields fields;
    if (!m_priceText.trimmed().isEmpty()) {
        fields.price = parsePrice(m_priceText);
        if (!fields.price) {
            emit message(kInvalidPrice, kDuplicateMessageMs);
            return std::nullopt;
        }
    }
    fields.barcode = m_barcodeText.isEmpty() ? std::nullopt : parseInteger(m_barcodeText);
    // A barcode held by two items scans only one of them. An item that
    // keeps the barcode it already has (stored data may hold duplicates) is
    // not stopped from other edits.
    const qint64* current = item.isEmpty() || !m_catalogue ? nullptr : m_catalogue->barCodes().find(item);
    const bool unchanged = current && fields.barcode && *current == *fields.barcode;
    if (fields.barcode && m_catalogue && !unchanged)
        if (const auto holder = m_catalogue->barcodeHolder(*fields.barcode, item)) {
            emit message(barcodeTakenMessage(*holder), kDuplicateMessageMs);
            return std::nullopt;
        }
    return fields;
}

void ArticoliMenuViewModel::clearItemFields()
{
    m_itemNameText.clear();
    m_priceText.clear();
    m_barcodeText.clear();
    emit fieldsChanged();
}

void ArticoliMenuViewModel::addCategoryPressed()
{
    if (!m_catalogue || m_categoryNameText.isEmpty())
        return;
    const QString name = m_categoryNameText;
    m_categoryNameText.clear();
    emit fieldsChanged();
    m_catalogue->addNewCategory(name);
}

void ArticoliMenuViewModel::addItemPressed()
{
    // Without a VAT code the item could not be certified: like any other
    // missing choice, the button does nothing.
    if (!m_catalogue || m_addCategory.isEmpty() || m_itemNameText.isEmpty() || m_addVatCode.isEmpty())
        return;
    const QString trimmed = m_itemNameText.trimmed();
    if (m_catalogue->containsItem(trimmed)) {
        emit message(duplicateItemMessage(trimmed), kDuplicateMessageMs);
        return;
    }
    const QString name = m_itemNameText;
    const auto fields = checkedFields(QString());
    if (!fields)
        return;
    const auto [price, barcode] = *fields;
    const QString category = m_addCategory;
    const QString vat = m_addVatCode;
    // The save may fail later, on the store's helper thread.
    m_lastAdd = AddedFields{category, name, m_priceText, m_barcodeText, vat};
    clearItemFields();
    m_addVatCode.clear();
    emit choicesChanged();
    m_catalogue->addNewItem(category, name, price, vat, barcode);
}

void ArticoliMenuViewModel::giveBackLostAdd()
{
    const auto added = std::exchange(m_lastAdd, std::nullopt);
    if (!added || !m_catalogue || m_catalogue->containsItem(added->name))
        return;
    if (!m_itemNameText.isEmpty() || !m_priceText.isEmpty() || !m_barcodeText.isEmpty())
        return;
    m_itemNameText = added->name;
    m_priceText = added->price;
    m_barcodeText = added->barcode;
    if (m_catalogue->categoryNames().contains(added->category))
        m_addCategory = added->category;
    m_addVatCode = added->vatCode;
    emit fieldsChanged();
    emit choicesChanged();
}

void ArticoliMenuViewModel::chooseEditCategory(const QString& category)
{
    m_editCategory = category;
    m_editItem.clear();
    m_editVatCode.clear();
    m_itemNameText.clear();
    m_priceText.clear();
    m_barcodeText.clear();
    m_categoryNameText = category;
    emit fieldsChanged();
    emit choicesChanged();
}

void ArticoliMenuViewModel::chooseEditItem(const QString& item)
{
    if (!m_catalogue)
        return;
    m_editItem = item;
    m_itemNameText = item;
    const auto* price = m_catalogue->itemPrices().find(item);
    m_priceText = price && *price ? CatalogueJson::priceText(**price) : QString();
    const auto* barcode = m_catalogue->barCodes().find(item);
    m_barcodeText = barcode ? QString::number(*barcode) : QString();
    m_editVatCode = m_catalogue->vatCodes().value(item);
    emit fieldsChanged();
    emit choicesChanged();
}

void ArticoliMenuViewModel::chooseEditVatCode(const QString& code)
{
    m_editVatCode = code;
    emit choicesChanged();
}

void ArticoliMenuViewModel::modifyCategoryPressed()
{
    if (!m_catalogue || m_editCategory.isEmpty() || m_categoryNameText.isEmpty())
        return;
    const QString newName = m_categoryNameText;
    if (m_catalogue->modifyCategory(m_editCategory, newName) == Catalogue::EditResult::NameTaken) {
        emit message(duplicateCategoryMessage(newName), kDuplicateMessageMs);
        return;
    }
    m_editCategory.clear();
    m_categoryNameText.clear();
    emit fieldsChanged();
    emit choicesChanged();
}

void ArticoliMenuViewModel::modifyItemPressed()
{
    if (!m_catalogue || m_editCategory.isEmpty() || m_editItem.isEmpty() || m_itemNameText.isEmpty()
        || m_editVatCode.isEmpty())
        return;
    const auto fields = checkedFields(m_editItem);
    if (!fields)
        return;
    const auto [price, barcode] = *fields;
    const QVariant oldPrice = m_catalogue->priceOf(m_editItem);
    const auto result
        = m_catalogue->modifyItem(m_editCategory, m_editItem, m_itemNameText, price, m_editVatCode, barcode);
    if (result == Catalogue::EditResult::NameTaken) {
        // Nothing changed; the fields stay for the user to pick another name.
        emit message(duplicateItemMessage(m_itemNameText), kDuplicateMessageMs);
        return;
    }
    const QVariant newPrice = price ? QVariant(*price) : QVariant();
    if (AppContext* app = appContextOf(this); app && oldPrice != newPrice) {
        const auto text = [](const QVariant& value) {
            return value.isValid() ? QStringLiteral("€ ") + OperationLog::amountText(value.toDouble())
                                   : QStringLiteral("nessuno");
        };
        app->operators().record(OperationLog::priceKey(),
            QStringLiteral("%1: da %2 a %3").arg(m_itemNameText, text(oldPrice), text(newPrice)));
    }
    m_editItem.clear();
    m_editVatCode.clear();
    clearItemFields();
    emit choicesChanged();
}

void ArticoliMenuViewModel::chooseRemoveCategory(const QString& category)
{
    m_removeCategory = category;
    m_removeItem.clear();
    emit choicesChanged();
}

QString ArticoliMenuViewModel::removeCategoryQuestion() const
{
    if (!m_catalogue || !m_catalogue->categoryItems().contains(m_removeCategory))
        return {};
    const QStringList items = m_catalogue->itemsOf(m_removeCategory);
    QString question;
    if (items.isEmpty())
        question = QStringLiteral("La categoria %1 sarà eliminata.").arg(m_removeCategory);
    else if (items.size() == 1)
        question = QStringLiteral("La categoria %1 e il suo articolo %2 saranno eliminati.")
                       .arg(m_removeCategory, items.first());
    else
        question = QStringLiteral("La categoria %1 e i suoi %2 articoli saranno eliminati.")
                       .arg(m_removeCategory)
                       .arg(items.size());
    QStringList stocked;
    for (const QString& item : items)
        if (const qint64 stock = m_catalogue->stockOf(item); stock != 0)
            stocked << QStringLiteral("%1 (%2)").arg(item).arg(stock);
    if (!stocked.isEmpty())
        question += QStringLiteral("\nIn giacenza: ") + stocked.join(QStringLiteral(", ")) + QLatin1Char('.');
    return question;
}

QString ArticoliMenuViewModel::removeItemQuestion() const
{
    if (!m_catalogue || m_removeItem.isEmpty() || !m_catalogue->itemsOf(m_removeCategory).contains(m_removeItem))
        return {};
    QString question
        = QStringLiteral("L'articolo %1 della categoria %2 sarà eliminato").arg(m_removeItem, m_removeCategory);
    if (const qint64 stock = m_catalogue->stockOf(m_removeItem); stock != 0)
        question += QStringLiteral(" (in giacenza: %1)").arg(stock);
    return question + QLatin1Char('.');
}

void ArticoliMenuViewModel::removeCategoryPressed()
{
    if (!m_catalogue || m_removeCategory.isEmpty())
        return;
    const QString category = m_removeCategory;
    m_removeCategory.clear();
    m_removeItem.clear();
    emit choicesChanged();
    m_catalogue->removeCategory(category);
}

void ArticoliMenuViewModel::removeItemPressed()
{
    if (!m_catalogue || m_removeCategory.isEmpty() || m_removeItem.isEmpty())
        return;
    const QString item = m_removeItem;
    m_removeItem.clear();
    emit choicesChanged();
    m_catalogue->removeItem(m_removeCategory, item);
}

bool ArticoliMenuViewModel::changeStock(const QString& item, const QString& quantityText, int sign)
{
    if (!m_catalogue)
        return false;
    const QString t = quantityText.trimmed();
    const qint64 quantity = t.isEmpty() ? 1 : parseInteger(t).value_or(0);
    if (quantity <= 0)
        return false;
    m_catalogue->updateStock(item, sign < 0 ? -quantity : quantity);
    return true;
}

QString ArticoliMenuViewModel::scalePatternsText() const
{
    QStringList texts;
    if (!m_catalogue)
        return {};
    for (const ScalePattern& p : storedScalePatterns(m_catalogue->store()))
        texts << p.text();
    return texts.join(QLatin1Char(' '));
}

bool ArticoliMenuViewModel::saveScalePatterns(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    const QStringList texts = text.split(separators, Qt::SkipEmptyParts);
    QStringList bad;
    try {
        if (!m_catalogue)
            throw AppError(QStringLiteral("catalogo non disponibile"));
        bad = storeScalePatterns(m_catalogue->store(), texts);
    } catch (const std::exception& e) {
        emit message(QStringLiteral("Formati non salvati: ") + errorText(e), kDuplicateMessageMs);
        return false;
    }
    if (!bad.isEmpty()) {
        emit message(QStringLiteral("Formato non valido: ") + bad.join(QStringLiteral(", "))
                + QStringLiteral(" (es. 21IIIIIPPPPPC o 28IIIIIWWWWWC)"),
            kDuplicateMessageMs);
        return false;
    }
    emit message(texts.isEmpty() ? QStringLiteral("Etichette della bilancia disattivate")
                                 : QStringLiteral("Formati della bilancia salvati"),
        kDuplicateMessageMs);
    return true;
}
