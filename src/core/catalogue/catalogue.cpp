#include "catalogue.h"

#include "catalogue/catalogue_json.h"
#include "catalogue/catalogue_tables.h"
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

// The lists, each in ascending order.
OrderedMap<QStringList> sortedLists(const OrderedMap<QStringList>& lists)
{
    OrderedMap<QStringList> sorted;
    sorted.reserve(lists.size());
    for (const auto& e : lists) {
        QStringList l = e.value();
        sortAscending(l);
        sorted.insert(e.key(), std::move(l));
    }
    return sorted;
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
        writeWhole({Categories, CategoryItems, ItemPrices, VatCodes, BarCodes});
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
        m_categoryItems = sortedLists(CatalogueJson::readStringLists(key, text));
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
        // The raw text and the emptied map in one transaction: the original
        // is never lost, even if the write stops half-way.
        PreferenceStore::Transaction transaction(store());
        store().setString(backupKey, row.value);
        store().writeTables({key}, [&](QSqlDatabase& db) { writeWhole(db, index); });
        transaction.commit();
        m_dirty[index] = false;
        m_inTables[index] = true;
        m_writeBlocked[index] = false;
    } catch (const std::exception& e) {
        // Without its copy the damaged row must stay as it is.
        logErrorToFile(errorText(e), std::nullopt);
        m_writeBlocked[index] = true;
        return QString();
    }
    return backupKey;
}

void Catalogue::readTables(int index)
{
    QSqlDatabase db = store().database();
    switch (index) {
    case Categories:
        m_categories = CatalogueTables::readCategories(db);
        break;
    case CategoryItems:
        m_categoryItems = CatalogueTables::readLists(db);
        recountItems();
        findUnorderedLists();
        break;
    case ItemPrices:
        m_itemPrices = CatalogueTables::readPrices(db);
        break;
    case VatCodes:
        m_vatCodes = CatalogueTables::readVatCodes(db);
        break;
    case BarCodes:
        m_barCodes = CatalogueTables::readIntegers(db, CatalogueTables::Map::BarCodes);
        break;
    case StockList:
        m_stockList = CatalogueTables::readIntegers(db, CatalogueTables::Map::Stock);
        break;
    }
}

void Catalogue::writeWhole(QSqlDatabase& db, int index) const
{
    switch (index) {
    case Categories:
        CatalogueTables::writeCategories(db, m_categories);
        break;
    case CategoryItems:
        CatalogueTables::writeLists(db, m_categoryItems);
        break;
    case ItemPrices:
        CatalogueTables::writePrices(db, m_itemPrices);
        break;
    case VatCodes:
        CatalogueTables::writeVatCodes(db, m_vatCodes);
        break;
    case BarCodes:
        CatalogueTables::writeIntegers(db, CatalogueTables::Map::BarCodes, m_barCodes);
        break;
    case StockList:
        CatalogueTables::writeIntegers(db, CatalogueTables::Map::Stock, m_stockList);
        break;
    }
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
    // Rows whose text is exactly what the map writes go into the tables.
    QList<int> takeIn;
    for (int k = 0; k < KeyCount; ++k) {
        m_inTables[k] = false;
        if (prefs.isTableKey(keys.at(k))) {
            try {
                readTables(k);
                m_dirty[k] = false;
                m_inTables[k] = true;
                m_writeBlocked[k] = false;
                // Lists are ascending once loaded, whatever order was stored
                // (the first run's); the next save writes them so.
                if (k == CategoryItems && !m_unorderedLists.isEmpty()) {
                    m_categoryItems = sortedLists(m_categoryItems);
                    m_dirty[k] = true;
                }
            } catch (const std::exception& e) {
                // Unreadable tables are the database failing, not a damaged
                // key: nothing is set aside, and nothing is written over them.
                const QString error = errorText(e);
                if (failure.isEmpty())
                    failure = error;
                logErrorToFile(error, std::nullopt);
                m_writeBlocked[k] = true;
            }
            continue;
        }
        const auto row = prefs.storedRow(keys.at(k));
        if (!row)
            continue;
        try {
            if (row->type != QLatin1String("string"))
                throw AppError(QStringLiteral("La chiave \"%1\" del catalogo è di tipo %2 invece di string")
                                   .arg(keys.at(k), row->type));
            applyText(k, row->value);
            m_writeBlocked[k] = false;
            if (textOf(k) == row->value) {
                takeIn << k;
                continue;
            }
            // Another text of the same map stays as it is until the map
            // changes, except the re-sorted lists, which the next save writes.
            m_dirty[k] = k == CategoryItems;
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
    if (!takeIn.isEmpty()) {
        try {
            writeWhole(takeIn);
        } catch (const std::exception& e) {
            // They stay rows; the next save tries again.
            logErrorToFile(errorText(e), std::nullopt);
        }
    }
    if (damaged.contains(kKeyLabels[Categories])) {
        m_categories = QStringList{kSearchCategory} + m_categoryItems.keys();
        sortCategories();
        try {
            writeWhole({Categories});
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
    case CategoryItems:
        return CatalogueJson::writeStringLists(m_categoryItems);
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

void Catalogue::write(const Change& given)
{
    Change change = given;
    PreferenceStore& prefs = store();
    if (!m_unsureStock.isEmpty()) {
        if (m_unsureFailed || prefs.rollbacks() != m_rollbacksSeen) {
            for (const QString& item : std::as_const(m_unsureStock))
                if (!change.stock.contains(item))
                    change.stock << item;
        } else if (!prefs.inTransaction() || prefs.transactionsOpened() != m_unsureIn) {
            m_unsureStock.clear(); // their transaction committed
        }
    }
    m_unsureFailed = false;
    m_rollbacksSeen = prefs.rollbacks();
    // Until this write is known to be on disk.
    const auto unsure = [&] {
        for (const QString& item : std::as_const(change.stock))
            m_unsureStock.insert(item);
        m_unsureIn = prefs.transactionsOpened();
    };
    bool touched[KeyCount];
    for (int k = 0; k < KeyCount; ++k)
        touched[k] = m_dirty[k];
    if (change.categories)
        touched[Categories] = touched[CategoryItems] = true;
    if (!change.renamedList.isEmpty() || !change.listItems.isEmpty())
        touched[CategoryItems] = true;
    if (!change.entries.isEmpty())
        touched[ItemPrices] = touched[VatCodes] = touched[BarCodes] = true;
    if (!change.stock.isEmpty())
        touched[StockList] = true;
    QStringList keys;
    for (int k = 0; k < KeyCount; ++k) {
        touched[k] = touched[k] && !m_writeBlocked[k];
        if (touched[k])
            keys << storageKeys().at(k);
    }
    if (keys.isEmpty())
        return;
    if (touched[StockList]) {
        unsure();
        m_unsureFailed = true;
    }
    store().writeTables(keys, [&](QSqlDatabase& db) {
        using CatalogueTables::Map;
        for (int k = 0; k < KeyCount; ++k) {
            if (!touched[k])
                continue;
            if (m_dirty[k] || !m_inTables[k]) {
                writeWhole(db, k);
                continue;
            }
            switch (k) {
            case Categories:
                CatalogueTables::writeCategories(db, m_categories);
                break;
            case CategoryItems:
                if (!change.renamedList.isEmpty())
                    CatalogueTables::renameList(db, change.renamedList, change.renamedListTo);
                if (change.categories)
                    CatalogueTables::writeListNames(db, m_categoryItems);
                for (auto it = change.listItems.cbegin(); it != change.listItems.cend(); ++it) {
                    const QStringList items = m_categoryItems.value(it.key());
                    if (m_unorderedLists.contains(it.key()))
                        CatalogueTables::writeList(db, it.key(), items);
                    else
                        CatalogueTables::writeListItems(db, it.key(), items, it.value());
                }
                break;
            case ItemPrices:
                for (const QString& name : change.entries)
                    CatalogueTables::writeEntry(db, name, m_itemPrices);
                break;
            case VatCodes:
                for (const QString& name : change.entries)
                    CatalogueTables::writeEntry(db, name, m_vatCodes);
                break;
            case BarCodes:
                for (const QString& name : change.entries)
                    CatalogueTables::writeEntry(db, Map::BarCodes, name, m_barCodes);
                break;
            case StockList:
                for (const QString& name : change.stock)
                    CatalogueTables::writeEntry(db, Map::Stock, name, m_stockList);
                break;
            }
        }
    });
    m_unsureFailed = false;
    if (touched[StockList] && !prefs.inTransaction())
        m_unsureStock.clear();
    const bool listsWhole = touched[CategoryItems] && (m_dirty[CategoryItems] || !m_inTables[CategoryItems]);
    for (int k = 0; k < KeyCount; ++k)
        if (touched[k]) {
            m_dirty[k] = false;
            m_inTables[k] = true;
        }
    if (listsWhole) {
        findUnorderedLists();
    } else if (touched[CategoryItems]) {
        if (m_unorderedLists.remove(change.renamedList))
            m_unorderedLists.insert(change.renamedListTo);
        for (auto it = change.listItems.cbegin(); it != change.listItems.cend(); ++it)
            if (m_unorderedLists.contains(it.key()) && CatalogueTables::isAscending(m_categoryItems.value(it.key())))
                m_unorderedLists.remove(it.key());
    }
}

void Catalogue::findUnorderedLists()
{
    m_unorderedLists.clear();
    for (const auto& e : m_categoryItems)
        if (!CatalogueTables::isAscending(e.value()))
            m_unorderedLists.insert(e.key());
}

void Catalogue::writeWhole(const QList<int>& keys)
{
    // The other maps keep what they have to write for a later save.
    bool pending[KeyCount];
    for (int k = 0; k < KeyCount; ++k) {
        pending[k] = m_dirty[k] && !keys.contains(k);
        m_dirty[k] = keys.contains(k);
    }
    try {
        write(Change{});
    } catch (...) {
        for (int k = 0; k < KeyCount; ++k)
            m_dirty[k] = m_dirty[k] || pending[k];
        throw;
    }
    for (int k = 0; k < KeyCount; ++k)
        m_dirty[k] = m_dirty[k] || pending[k];
}

bool Catalogue::save(const Change& change)
{
    try {
        write(change);
        return true;
    } catch (const std::exception& e) {
        // The screen must not show a change that a restart would lose.
        restoreStored(errorText(e));
        return false;
    }
}

bool Catalogue::saveData()
{
    return save(Change{});
}

void Catalogue::addNewCategory(const QString& name)
{
    if (m_categories.contains(name))
        return;
    m_categories.append(name);
    m_categoryItems.insert(name, {});
    sortCategories();
    touch(true, false);
    emit changed();
    Change change;
    change.categories = true;
    save(change);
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
    m_itemPrices.insert(name, price);
    m_vatCodes.insert(name, vatCode);
    m_barCodes.insert(name, barcode.value_or(0));
    touch(true, true);
    emit changed();
    Change change;
    change.listItems.insert(category, {name});
    change.entries = {name};
    save(change);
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
    sortCategories();
    touch(true, false);
    emit changed();
    Change change;
    change.categories = true;
    change.renamedList = oldName;
    change.renamedListTo = newName;
    save(change);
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
    Change change;
    change.entries = {oldName, newName};
    if (QStringList* list = m_categoryItems.find(category)) {
        change.listItems.insert(category, {oldName, newName});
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
            change.stock = {oldName, newName};
    }
    touch(true, true);
    emit changed();
    save(change);
    return EditResult::Done;
}

void Catalogue::removeCategory(const QString& name)
{
    m_categories.removeAll(name);
    QStringList items;
    const bool listed = m_categoryItems.remove(name, &items);
    if (listed) {
        for (const QString& item : std::as_const(items)) {
            m_itemPrices.remove(item);
            m_vatCodes.remove(item);
            m_barCodes.remove(item);
            if (--m_itemCount[item] <= 0)
                m_itemCount.remove(item);
        }
    }
    touch(true, true);
    emit changed();
    Change change;
    change.categories = true;
    change.entries = items;
    save(change);
}

void Catalogue::removeItem(const QString& category, const QString& name)
{
    Change change;
    change.entries = {name};
    if (QStringList* list = m_categoryItems.find(category)) {
        if (list->removeOne(name) && --m_itemCount[name] <= 0)
            m_itemCount.remove(name);
        change.listItems.insert(category, {name});
    }
    m_itemPrices.remove(name);
    m_vatCodes.remove(name);
    m_barCodes.remove(name);
    touch(true, true);
    emit changed();
    save(change);
}

void Catalogue::orderCategories()
{
    sortCategories();
    m_dirty[Categories] = m_dirty[CategoryItems] = true;
}

void Catalogue::sortCategories()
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
    touch(true, false);
}

void Catalogue::updateStock(const QString& item, qint64 quantity)
{
    m_stockList.insert(item, m_stockList.value(item, 0) + quantity);
    touch(false, false);
    emit changed();
    Change change;
    change.stock = {item};
    save(change);
}

void Catalogue::decrementStock(const QList<QPair<QString, qint64>>& unitsSold)
{
    Change change;
    for (const auto& [item, units] : unitsSold) {
        if (!m_stockList.contains(item))
            continue;
        m_stockList.insert(item, m_stockList.value(item) - units);
        change.stock << item;
    }
    if (!change.stock.isEmpty()) {
        touch(false, false);
        emit changed();
    }
    if (m_writeBlocked[StockList])
        return;
    // Only the sold items' rows; a map not in the tables yet (never
    // written, or a row of an earlier release) is written whole.
    if (!m_inTables[StockList])
        m_dirty[StockList] = true;
    write(change);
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
