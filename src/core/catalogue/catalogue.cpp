#include "catalogue.h"

#include "catalogue/catalogue_json.h"
#include "catalogue/vat_codes.h"
#include "catalogue_log.h"
#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QDateTime>
#include <QDebug>
#include <algorithm>
#include <cmath>

namespace
{
enum Key { Categories, CategoryItems, ItemPrices, VatCodes, BarCodes, StockList, KeyCount };

// The maps as the shop keeper knows them, for messages.
const QString kKeyLabels[KeyCount]
    = {QStringLiteral("categorie"), QStringLiteral("articoli delle categorie"), QStringLiteral("prezzi"),
        QStringLiteral("codici IVA"), QStringLiteral("codici a barre"), QStringLiteral("giacenze")};

void sortAscending(QStringList& list)
{
    // Plain comparison by UTF-16 code unit: capitals before small letters.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a < b; });
}

struct DefaultItem {
    const char16_t* category;
    const char16_t* name;
    double price;
    qint64 barcode;
};

// Every default item has VAT "22%"; "Personalizzato" (custom price) has no
// price, VAT or barcode entry at all.
constexpr DefaultItem kDefaults[] = {
    {u"Bevande", u"Acqua", 1.0, 11111},
    {u"Bevande", u"Coca Cola", 2.5, 11111},
    {u"Bevande", u"Succo d\u2019arancia", 2.0, 111111},
    {u"Snack", u"Patatine", 1.5, 111111},
    {u"Snack", u"Popcorn", 2.0, 111111},
    {u"Snack", u"Noccioline", 1.2, 111111},
    {u"Dolci", u"Torta", 3.0, 11111},
    {u"Dolci", u"Gelato", 2.5, 111111},
    {u"Dolci", u"Biscotti", 1.8, 111111},
    {u"Panini", u"Panino al prosciutto", 4.5, 11111},
    {u"Panini", u"Panino vegetariano", 4.0, 111111},
    {u"Panini", u"Cheeseburger", 5.0, 11111},
};
} // namespace

QHash<qint64, QString> buildBarcodeMap(const OrderedMap<qint64>& barCodes)
{
    QHash<qint64, QString> map;
    map.reserve(barCodes.size());
    for (const auto& e : barCodes)
        map.insert(e.value(), e.key());
    return map;
}

const QStringList& Catalogue::storageKeys()
{
    static const QStringList keys{QStringLiteral("categories"), QStringLiteral("categoryItems"),
        QStringLiteral("itemPrices"), QStringLiteral("VATCodes"), QStringLiteral("barCodes"),
        QStringLiteral("stockList")};
    return keys;
}

Catalogue::Catalogue(PreferenceStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    setDefaults();
}

PreferenceStore& Catalogue::store() const
{
    return m_store;
}

void Catalogue::setDefaults()
{
    m_categories = {kSearchCategory, QStringLiteral("Bevande"), QStringLiteral("Snack"), QStringLiteral("Dolci"),
        QStringLiteral("Panini")};
    m_categoryItems.clear();
    m_itemPrices.clear();
    m_vatCodes.clear();
    m_barCodes.clear();
    m_stockList.clear();
    for (const auto& d : kDefaults) {
        const QString category = QString::fromUtf16(d.category);
        const QString name = QString::fromUtf16(d.name);
        QStringList* list = m_categoryItems.find(category);
        if (!list) {
            m_categoryItems.insert(category, {});
            list = m_categoryItems.find(category);
        }
        list->append(name);
        if (category == QLatin1String("Dolci") && name == QLatin1String("Biscotti"))
            list->append(QStringLiteral("Personalizzato"));
        m_itemPrices.insert(name, d.price);
        m_vatCodes.insert(name, QStringLiteral("22%"));
        m_barCodes.insert(name, d.barcode);
    }
    recountItems();
    touch(true, true);
}

void Catalogue::touch(bool items, bool barcodes)
{
    if (items)
        m_searchIndexValid = false;
    if (barcodes)
        m_barcodeIndexValid = false;
    ++m_revision;
}

void Catalogue::recountItems()
{
    m_itemCount.clear();
    for (const auto& e : m_categoryItems)
        for (const QString& item : e.value())
            ++m_itemCount[item];
}

void Catalogue::initializeData()
{
    PreferenceStore& prefs = store();
    // The defaults go only into a store that holds no catalogue at all: a
    // damaged "firstRun" row must not turn into defaults over a shop's items.
    bool anyStored = false;
    for (const QString& key : storageKeys())
        anyStored = anyStored || prefs.storedRow(key).has_value();
    const auto flag = prefs.storedRow(QStringLiteral("firstRun"));
    const bool firstRun
        = !anyStored && !(flag && flag->type == QLatin1String("bool") && flag->value == QLatin1String("false"));
    if (firstRun) {
        // The maps already hold the defaults; "stockList" stays unwritten.
        for (int k = Categories; k < StockList; ++k)
            writeKey(k);
        prefs.setBool(QStringLiteral("firstRun"), false);
    } else {
        loadData();
    }
    emit changed();
}

void Catalogue::applyText(int index, const QString& text)
{
    const QString& key = storageKeys().at(index);
    switch (index) {
    case Categories:
        m_categories = CatalogueJson::readStringList(key, text);
        break;
    case CategoryItems: {
        auto lists = CatalogueJson::readStringLists(key, text);
        OrderedMap<QStringList> sorted;
        sorted.reserve(lists.size());
        for (const auto& e : lists) {
            QStringList l = e.value();
            sortAscending(l);
            sorted.insert(e.key(), std::move(l));
        }
        m_categoryItems = std::move(sorted);
        recountItems();
        break;
    }
    case ItemPrices:
        m_itemPrices = CatalogueJson::readPrices(key, text);
        break;
    case VatCodes:
        m_vatCodes = CatalogueJson::readStrings(key, text);
        break;
    case BarCodes:
        m_barCodes = CatalogueJson::readIntegers(key, text);
        break;
    case StockList:
        m_stockList = CatalogueJson::readIntegers(key, text);
        break;
    }
}

void Catalogue::startEmpty(int index)
{
    switch (index) {
    case Categories:
        // Rebuilt from the categories that hold items (filled in after the
        // load, once "categoryItems" is read): an empty list would hide them.
        m_categories = {kSearchCategory};
        break;
    case CategoryItems:
        m_categoryItems.clear();
        recountItems();
        break;
    case ItemPrices:
        m_itemPrices.clear();
        break;
    case VatCodes:
        m_vatCodes.clear();
        break;
    case BarCodes:
        m_barCodes.clear();
        break;
    case StockList:
        m_stockList.clear();
        break;
    }
}

QString Catalogue::setAside(int index, const PreferenceStore::StoredRow& row, const QString& stamp)
{
    const QString& key = storageKeys().at(index);
    const QString backupKey = key + QStringLiteral("_backup_") + stamp;
    m_dirty[index] = true;
    try {
        // The raw text and the emptied key in one transaction: the original
        // is never lost, even if the write stops half-way.
        const QString emptied = textOf(index);
        store().setStrings({{backupKey, row.value}, {key, emptied}});
        m_savedText[index] = emptied;
        m_dirty[index] = false;
        m_canonical[index] = true;
        m_appended[index].clear();
        m_writeBlocked[index] = false;
    } catch (const std::exception& e) {
        // Without its copy the damaged row must stay as it is.
        logErrorToFile(errorText(e), std::nullopt);
        m_writeBlocked[index] = true;
        return QString();
    }
    return backupKey;
}

QString Catalogue::loadData()
{
    PreferenceStore& prefs = store();
    const QStringList& keys = storageKeys();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString failure;
    QStringList damaged, backups;
    for (bool& d : m_dirty)
        d = true;
    // Each key loads on its own: a damaged one starts empty, its raw row is
    // kept under a backup key, and the keys that loaded are never rewritten
    // with defaults.
    for (int k = 0; k < KeyCount; ++k) {
        const auto row = prefs.storedRow(keys.at(k));
        if (!row)
            continue;
        try {
            if (row->type != QLatin1String("string"))
                throw AppError(QStringLiteral("La chiave \"%1\" del catalogo è di tipo %2 invece di string")
                                   .arg(keys.at(k), row->type));
            applyText(k, row->value);
            // What is in memory now matches the store for this key, except the
            // re-sorted lists, which the next save writes out.
            m_dirty[k] = k == CategoryItems;
            if (!m_dirty[k])
                m_savedText[k] = row->value;
            m_canonical[k] = false;
            m_appended[k].clear();
            m_writeBlocked[k] = false;
        } catch (const std::exception& e) {
            const QString error = errorText(e);
            if (failure.isEmpty())
                failure = error;
            logErrorToFile(QStringLiteral("%1 (valore: \"%2\")").arg(error, row->value), std::nullopt);
            startEmpty(k);
            damaged << kKeyLabels[k];
            backups << setAside(k, *row, stamp);
        }
    }
    if (damaged.contains(kKeyLabels[Categories])) {
        m_categories = QStringList{kSearchCategory} + m_categoryItems.keys();
        orderCategories();
        try {
            writeKey(Categories);
        } catch (const std::exception& e) {
            logErrorToFile(errorText(e), std::nullopt);
        }
    }
    if (!damaged.isEmpty()) {
        backups.removeAll(QString());
        setNotice(QStringLiteral("Catalogo danneggiato, ripartono da zero: %1. %2")
                      .arg(damaged.join(QStringLiteral(", ")),
                          backups.isEmpty() ? QStringLiteral("I dati originali sono rimasti dove erano.")
                                            : QStringLiteral("I dati originali sono conservati nelle preferenze come ")
                                  + backups.join(QStringLiteral(", ")) + QLatin1Char('.')));
    }
    touch(true, true);
    emit changed();
    return failure;
}

void Catalogue::setNotice(const QString& text)
{
    m_notice = text;
    emit noticeChanged();
}

QString Catalogue::freeAmountVatCode() const
{
    QString code = QStringLiteral("22%");
    try {
        code = store().getString(kFreeAmountVatCodeKey).value_or(code);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), QStringLiteral("freeAmountVatCode"));
    }
    return offeredVatCodes().contains(code) ? code : QStringLiteral("22%");
}

void Catalogue::setFreeAmountVatCode(const QString& code)
{
    if (!offeredVatCodes().contains(code) || code == freeAmountVatCode())
        return;
    try {
        store().setString(kFreeAmountVatCodeKey, code);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), QStringLiteral("setFreeAmountVatCode"));
        setNotice(QStringLiteral("Impostazione non salvata: ") + errorText(e));
        return;
    }
    emit freeAmountVatCodeChanged();
}

QString Catalogue::freeAmountCodeFor(const QString& item, const QString& chosen) const
{
    if (const QString* own = m_vatCodes.find(item); own && !own->isEmpty())
        return {};
    return offeredVatCodes().contains(chosen) ? chosen : freeAmountVatCode();
}

void Catalogue::clearNotice()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    emit noticeChanged();
}

void Catalogue::restoreStored(const QString& error)
{
    logErrorToFile(error, std::nullopt);
    // What a restart would show: the defaults under whatever the store holds.
    setDefaults();
    loadData();
    setNotice(QStringLiteral("Salvataggio del catalogo non riuscito (%1): la modifica è stata annullata.").arg(error));
    emit saveFailed();
}

QString Catalogue::textOf(int index) const
{
    switch (index) {
    case Categories:
        return CatalogueJson::writeStringList(m_categories);
    case CategoryItems: {
        QString text = QStringLiteral("{");
        QHash<QString, std::pair<QStringList, QString>> texts;
        for (const auto& e : m_categoryItems) {
            auto cached = m_categoryTexts.take(e.key());
            // A list left alone is still the same shared copy: compared at once.
            if (cached.second.isEmpty() || cached.first != e.value()) {
                OrderedMap<QStringList> one;
                one.insert(e.key(), e.value());
                const QString whole = CatalogueJson::writeStringLists(one);
                cached = {e.value(), whole.mid(1, whole.size() - 2)};
            }
            if (text.size() > 1)
                text += QLatin1Char(',');
            text += cached.second;
            texts.insert(e.key(), std::move(cached));
        }
        m_categoryTexts = std::move(texts);
        return text + QLatin1Char('}');
    }
    case ItemPrices:
        return CatalogueJson::writePrices(m_itemPrices);
    case VatCodes:
        return CatalogueJson::writeStrings(m_vatCodes);
    case BarCodes:
        return CatalogueJson::writeIntegers(m_barCodes);
    case StockList:
        return CatalogueJson::writeIntegers(m_stockList);
    }
    return {};
}

QString Catalogue::withAppended(int index) const
{
    QString text = m_savedText[index];
    text.chop(1);
    for (const QString& name : m_appended[index]) {
        QString one;
        if (index == ItemPrices) {
            OrderedMap<Price> entry;
            entry.insert(name, m_itemPrices.value(name));
            one = CatalogueJson::writePrices(entry);
        } else if (index == VatCodes) {
            OrderedMap<QString> entry;
            entry.insert(name, m_vatCodes.value(name));
            one = CatalogueJson::writeStrings(entry);
        } else {
            OrderedMap<qint64> entry;
            entry.insert(name, m_barCodes.value(name));
            one = CatalogueJson::writeIntegers(entry);
        }
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += QStringView(one).mid(1, one.size() - 2);
    }
    return text + QLatin1Char('}');
}

bool Catalogue::needsWrite(int index)
{
    if (m_dirty[index]) {
        m_savedText[index] = textOf(index);
        m_dirty[index] = false;
        m_canonical[index] = true;
        m_appended[index].clear();
    } else if (!m_appended[index].isEmpty()) {
        m_savedText[index] = withAppended(index);
        m_appended[index].clear();
    }
    const QString& key = storageKeys().at(index);
    PreferenceStore& prefs = store();
    // Skipping an identical write leaves the stored text exactly as a full
    // rewrite would; a key changed behind our back (a backup import) is still
    // overwritten with the catalogue in memory.
    return !(prefs.typeOf(key) == PreferenceStore::Type::String && prefs.getString(key) == m_savedText[index]);
}

void Catalogue::writeKey(int index)
{
    if (m_writeBlocked[index])
        return;
    if (needsWrite(index))
        store().setString(storageKeys().at(index), m_savedText[index]);
}

bool Catalogue::saveData()
{
    try {
        // The changed keys go to the store in one transaction, never a
        // half-saved catalogue; the commit of these large texts is left to
        // the store's helper thread, whose failure comes back later.
        QList<QPair<QString, QString>> changedTexts;
        for (int k = 0; k < KeyCount; ++k)
            if (!m_writeBlocked[k] && needsWrite(k))
                changedTexts.append({storageKeys().at(k), m_savedText[k]});
        PreferenceStore& prefs = store();
        prefs.setLazyFailureListener(this, [this](const QString& error) { restoreStored(error); });
        prefs.setStringsLazily(changedTexts);
        return true;
    } catch (const std::exception& e) {
        // The screen must not show a change that a restart would lose.
        restoreStored(errorText(e));
        return false;
    }
}

void Catalogue::addNewCategory(const QString& name)
{
    if (m_categories.contains(name))
        return;
    m_categories.append(name);
    m_categoryItems.insert(name, {});
    orderCategories();
    m_dirty[Categories] = m_dirty[CategoryItems] = true;
    touch(true, false);
    emit changed();
    saveData();
}

void Catalogue::addNewItem(
    const QString& category, const QString& name, Price price, const QString& vatCode, std::optional<qint64> barcode)
{
    QStringList* list = m_categoryItems.find(category);
    if (!list)
        return;
    if (price && !std::isfinite(*price))
        price.reset();
    list->append(name);
    sortAscending(*list);
    ++m_itemCount[name];
    // A name new to a map goes at its end: the saved text only grows.
    const bool appended[] = {!m_itemPrices.contains(name), !m_vatCodes.contains(name), !m_barCodes.contains(name)};
    m_itemPrices.insert(name, price);
    m_vatCodes.insert(name, vatCode);
    m_barCodes.insert(name, barcode.value_or(0));
    m_dirty[CategoryItems] = true;
    for (const int k : {ItemPrices, VatCodes, BarCodes}) {
        if (appended[k - ItemPrices] && m_canonical[k] && !m_dirty[k])
            m_appended[k].append(name);
        else
            m_dirty[k] = true;
    }
    touch(true, true);
    emit changed();
    saveData();
}

Catalogue::EditResult Catalogue::modifyCategory(const QString& oldName, const QString& newName)
{
    qCDebug(lcCatalogue).noquote() << oldName + QStringLiteral(" -> ") + newName;
    if (!m_categoryItems.contains(oldName) || newName.isEmpty())
        return EditResult::Ignored;
    if (newName != oldName && (m_categoryItems.contains(newName) || m_categories.contains(newName)))
        return EditResult::NameTaken;
    QStringList items;
    m_categoryItems.remove(oldName, &items);
    m_categoryItems.insert(newName, std::move(items));
    const qsizetype at = m_categories.indexOf(oldName);
    if (at >= 0)
        m_categories[at] = newName;
    orderCategories();
    m_dirty[Categories] = m_dirty[CategoryItems] = true;
    touch(true, false);
    emit changed();
    saveData();
    return EditResult::Done;
}

Catalogue::EditResult Catalogue::modifyItem(const QString& category, const QString& oldName, const QString& newName,
    Price price, const QString& vatCode, std::optional<qint64> barcode)
{
    qCDebug(lcCatalogue).noquote() << oldName + QStringLiteral(" -> ") + newName;
    if (!m_itemPrices.contains(oldName) || newName.isEmpty())
        return EditResult::Ignored;
    if (newName != oldName && (containsItem(newName) || m_itemPrices.contains(newName)))
        return EditResult::NameTaken;
    if (price && !std::isfinite(*price))
        price.reset();
    m_itemPrices.remove(oldName);
    m_vatCodes.remove(oldName);
    m_barCodes.remove(oldName);
    m_itemPrices.insert(newName, price);
    m_vatCodes.insert(newName, vatCode);
    m_barCodes.insert(newName, barcode.value_or(0));
    if (QStringList* list = m_categoryItems.find(category)) {
        const qsizetype at = list->indexOf(oldName);
        if (at >= 0) {
            (*list)[at] = newName;
            if (--m_itemCount[oldName] <= 0)
                m_itemCount.remove(oldName);
            ++m_itemCount[newName];
        }
        sortAscending(*list);
    }
    // The stock goes with the item; a stale entry under the new name (an
    // item removed earlier) is not inherited by it.
    if (newName != oldName) {
        qint64 stock = 0;
        const bool tracked = m_stockList.remove(oldName, &stock);
        const bool stale = m_stockList.remove(newName);
        if (tracked)
            m_stockList.insert(newName, stock);
        if (tracked || stale)
            m_dirty[StockList] = true;
    }
    m_dirty[CategoryItems] = m_dirty[ItemPrices] = m_dirty[VatCodes] = m_dirty[BarCodes] = true;
    touch(true, true);
    emit changed();
    saveData();
    return EditResult::Done;
}

void Catalogue::removeCategory(const QString& name)
{
    m_categories.removeAll(name);
    QStringList items;
    if (m_categoryItems.remove(name, &items)) {
        for (const QString& item : std::as_const(items)) {
            m_itemPrices.remove(item);
            m_vatCodes.remove(item);
            m_barCodes.remove(item);
            if (--m_itemCount[item] <= 0)
                m_itemCount.remove(item);
        }
    }
    for (bool& d : m_dirty)
        d = true;
    m_dirty[StockList] = false;
    touch(true, true);
    emit changed();
    saveData();
}

void Catalogue::removeItem(const QString& category, const QString& name)
{
    if (QStringList* list = m_categoryItems.find(category)) {
        if (list->removeOne(name) && --m_itemCount[name] <= 0)
            m_itemCount.remove(name);
    }
    m_itemPrices.remove(name);
    m_vatCodes.remove(name);
    m_barCodes.remove(name);
    m_dirty[CategoryItems] = m_dirty[ItemPrices] = m_dirty[VatCodes] = m_dirty[BarCodes] = true;
    touch(true, true);
    emit changed();
    saveData();
}

void Catalogue::orderCategories()
{
    QStringList others;
    others.reserve(m_categories.size());
    for (const QString& c : std::as_const(m_categories))
        if (c != kSearchCategory)
            others.append(c);
    sortAscending(others);
    m_categories = QStringList{kSearchCategory} + others;

    OrderedMap<QStringList> ordered;
    ordered.reserve(m_categoryItems.size());
    for (const QString& c : std::as_const(m_categories))
        if (const QStringList* items = m_categoryItems.find(c))
            ordered.insert(c, *items);
    const bool dropped = ordered.size() != m_categoryItems.size();
    m_categoryItems = std::move(ordered);
    if (dropped)
        recountItems();
    m_dirty[Categories] = m_dirty[CategoryItems] = true;
    touch(true, false);
}

void Catalogue::updateStock(const QString& item, qint64 quantity)
{
    m_stockList.insert(item, m_stockList.value(item, 0) + quantity);
    m_dirty[StockList] = true;
    touch(false, false);
    emit changed();
    try {
        writeKey(StockList);
    } catch (const std::exception& e) {
        restoreStored(errorText(e));
    }
}

void Catalogue::decrementStock(const QList<QPair<QString, qint64>>& unitsSold)
{
    bool any = false;
    for (const auto& [item, units] : unitsSold) {
        if (!m_stockList.contains(item))
            continue;
        m_stockList.insert(item, m_stockList.value(item) - units);
        any = true;
    }
    if (any) {
        touch(false, false);
        emit changed();
    }
    if (m_writeBlocked[StockList])
        return;
    // Written even when nothing changed: the stored text is the whole map.
    const QString text = textOf(StockList);
    store().setString(storageKeys().at(StockList), text);
    m_savedText[StockList] = text;
    m_dirty[StockList] = false;
}

const QHash<qint64, QString>& Catalogue::barcodeToItem() const
{
    if (!m_barcodeIndexValid) {
        m_barcodeIndex = buildBarcodeMap(m_barCodes);
        m_barcodeIndexValid = true;
    }
    return m_barcodeIndex;
}

std::optional<QString> Catalogue::itemForBarcode(qint64 barcode) const
{
    const auto& index = barcodeToItem();
    const auto it = index.constFind(barcode);
    if (it == index.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> Catalogue::barcodeHolder(qint64 barcode, const QString& except) const
{
    if (barcode == 0)
        return std::nullopt;
    for (const auto& e : m_barCodes)
        if (e.value() == barcode && e.key() != except)
            return e.key();
    return std::nullopt;
}

QSet<qint64> Catalogue::duplicateBarcodes() const
{
    QSet<qint64> seen, duplicates;
    for (const auto& e : m_barCodes) {
        if (e.value() == 0)
            continue;
        if (seen.contains(e.value()))
            duplicates.insert(e.value());
        else
            seen.insert(e.value());
    }
    return duplicates;
}

QString Catalogue::itemForBarcodeText(const QString& barcode) const
{
    bool ok = false;
    const qint64 code = barcode.trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    return itemForBarcode(code).value_or(QString());
}

QStringList Catalogue::allItems() const
{
    QStringList out;
    out.reserve(m_itemCount.size());
    for (const auto& e : m_categoryItems)
        out.append(e.value());
    return out;
}

QStringList Catalogue::searchItems(const QString& query) const
{
    if (!m_searchIndexValid) {
        m_searchIndex.clear();
        m_searchIndex.reserve(size_t(m_itemCount.size()));
        for (const auto& e : m_categoryItems)
            for (const QString& item : e.value())
                m_searchIndex.emplace_back(item, item.toLower());
        m_searchIndexValid = true;
        m_searchSteps.clear();
    }
    const QString needle = query.toLower();
    // Steps the new needle does not contain found too little for it.
    while (!m_searchSteps.empty() && !needle.contains(m_searchSteps.back().needle))
        m_searchSteps.pop_back();
    if (m_searchSteps.empty() || m_searchSteps.back().needle != needle) {
        SearchStep step{needle, {}};
        const auto keep = [&](int row) {
            if (m_searchIndex[size_t(row)].second.contains(needle))
                step.rows.push_back(row);
        };
        if (m_searchSteps.empty()) {
            for (int row = 0; row < int(m_searchIndex.size()); ++row)
                keep(row);
        } else {
            for (int row : m_searchSteps.back().rows)
                keep(row);
        }
        if (m_searchSteps.size() >= kMaxSearchSteps)
            m_searchSteps.erase(m_searchSteps.begin());
        m_searchSteps.push_back(std::move(step));
    }
    const std::vector<int>& rows = m_searchSteps.back().rows;
    QStringList out;
    out.reserve(qsizetype(rows.size()));
    for (int row : rows)
        out.append(m_searchIndex[size_t(row)].first);
    return out;
}

QVariant Catalogue::priceOf(const QString& item) const
{
    const Price* p = m_itemPrices.find(item);
    return p && *p ? QVariant(**p) : QVariant();
}

QVariant Catalogue::vatCodeOf(const QString& item) const
{
    const QString* v = m_vatCodes.find(item);
    return v ? QVariant(*v) : QVariant();
}

QVariant Catalogue::barcodeOf(const QString& item) const
{
    const qint64* b = m_barCodes.find(item);
    return b ? QVariant(double(*b)) : QVariant();
}
