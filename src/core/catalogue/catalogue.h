#pragma once

#include "catalogue/ordered_map.h"
#include "storage/preference_store.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// Barcode -> item name from the barcodes in order, a later item replacing an
// earlier one with the same code.
QHash<qint64, QString> buildBarcodeMap(const OrderedMap<qint64>& barCodes);

// The shop's catalogue: six maps keyed by item name, kept in insertion order
// and saved to the shop database after every change, row by row (see
// CatalogueTables); the store shows each map under its key as JSON text.
//
//   categories     "Cerca" then the category names
//   categoryItems  category -> its item names (each list ascending)
//   itemPrices     item -> price in euros, or none
//   VATCodes       item -> VAT code text ("22%", "N2 Non soggette")
//   barCodes       item -> barcode (0 = none)
//   stockList      item -> units in stock; only items whose stock was changed
//
// Names, prices and codes are taken as they come: trimming, parsing and the
// duplicate-item check belong to the screens. The one check made here is that
// a rename never lands on another existing category or item, which would
// silently overwrite it.
//
// All work is on the UI thread. Every change emits changed() and commits the
// rows it touched before returning. A failed save goes to the error log, the
// maps go back to what the store holds (what a restart would show) and
// notice says so.
//
// A key still held as a JSON row (a file from an earlier release, a hand
// edit, a backup put back) is read from its text; when the text is exactly
// what the map writes, it is taken into the tables at load, else at the
// first change of that map.
//
// Loading reads each key on its own. A key that does not decode starts
// empty ("categories": the categories that hold items); its raw text is kept
// under "<key>_backup_<yyyyMMdd-HHmmss>" in the same transaction that stores
// the emptied key, and notice names both. When that copy cannot be written
// the damaged row is never overwritten.
class Catalogue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QStringList categories READ categories NOTIFY changed)
    Q_PROPERTY(QStringList categoryNames READ categoryNames NOTIFY changed)
    // A message for the shop keeper (damaged keys found, a save refused);
    // empty once shown (clearNotice).
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The VAT code a free amount (typed for an item without a price) goes to
    // unless the cashier picks another; the owner's setting, "22%" at first.
    Q_PROPERTY(
        QString freeAmountVatCode READ freeAmountVatCode WRITE setFreeAmountVatCode NOTIFY freeAmountVatCodeChanged)

public:
    using Price = std::optional<double>;

    enum class EditResult { Done, Ignored, NameTaken };
    Q_ENUM(EditResult)

    static inline const QString kSearchCategory = QStringLiteral("Cerca");

    // The application's one lives in the app context; tests and benchmarks
    // make their own on their store.
    explicit Catalogue(PreferenceStore& store, QObject* parent = nullptr);

    // The six maps as they are in memory.
    const QStringList& categories() const { return m_categories; }
    const OrderedMap<QStringList>& categoryItems() const { return m_categoryItems; }
    const OrderedMap<Price>& itemPrices() const { return m_itemPrices; }
    const OrderedMap<QString>& vatCodes() const { return m_vatCodes; }
    const OrderedMap<qint64>& barCodes() const { return m_barCodes; }
    const OrderedMap<qint64>& stockList() const { return m_stockList; }

    int revision() const { return m_revision; }

    // Loads the stored catalogue, or writes the default one on the first run
    // (no catalogue key stored and "firstRun" not false).
    void initializeData();
    // Replaces the in-memory maps key by key from the store; an absent key
    // keeps its content, a damaged one is set aside (see above). The first
    // error is returned (empty when all went well); all are logged.
    QString loadData();
    // Writes every map not yet in the tables, or changed as a whole. Returns
    // false when the store failed; the maps are then back to what is stored.
    bool saveData();

    QString notice() const { return m_notice; }
    // The store the catalogue lives in (and its scale formats beside it).
    PreferenceStore& store() const;

    static inline const QString kFreeAmountVatCodeKey = QStringLiteral("iva_importo_libero");
    QString freeAmountVatCode() const;
    // Stored at once; a code outside the offered list is refused.
    void setFreeAmountVatCode(const QString& code);
    // The code of a free amount for the item: none when the item has a code
    // of its own (the catalogue's code applies), else `chosen`, or the
    // setting when nothing was chosen.
    Q_INVOKABLE QString freeAmountCodeFor(const QString& item, const QString& chosen = {}) const;
    Q_INVOKABLE void clearNotice();

    Q_INVOKABLE void addNewCategory(const QString& name);
    void addNewItem(const QString& category, const QString& name, Price price, const QString& vatCode,
        std::optional<qint64> barcode);
    EditResult modifyCategory(const QString& oldName, const QString& newName);
    EditResult modifyItem(const QString& category, const QString& oldName, const QString& newName, Price price,
        const QString& vatCode, std::optional<qint64> barcode);
    Q_INVOKABLE void removeCategory(const QString& name);
    Q_INVOKABLE void removeItem(const QString& category, const QString& name);
    Q_INVOKABLE void updateStock(const QString& item, qint64 quantity);
    // A sale's stock decrement: every item that has a stock entry loses its
    // units sold (and may go below 0); items without one are not tracked.
    // Then "stockList" is written; unlike the screen's edits a failed write
    // reaches the caller, so a sale can keep it in one transaction.
    void decrementStock(const QList<QPair<QString, qint64>>& unitsSold);
    void orderCategories();

    // Barcode -> item name from barCodes in order, a later item replacing an
    // earlier one with the same code. Built on first use after a change.
    const QHash<qint64, QString>& barcodeToItem() const;
    std::optional<QString> itemForBarcode(qint64 barcode) const;
    // The first item other than `except` that holds the barcode (0 is no
    // barcode and is never held), or none.
    std::optional<QString> barcodeHolder(qint64 barcode, const QString& except = {}) const;
    // Barcodes held by more than one item: a scan can reach only one of them.
    QSet<qint64> duplicateBarcodes() const;

    // True when any category's list holds the name.
    bool containsItem(const QString& name) const { return m_itemCount.value(name) > 0; }
    // Every item of every category, in category-items order.
    QStringList allItems() const;
    // The items of allItems() whose name contains the query, both in lower
    // case (all of them for an empty query).
    QStringList searchItems(const QString& query) const;

    // Helpers for QML: none comes back as undefined.
    QStringList categoryNames() const { return m_categoryItems.keys(); }
    Q_INVOKABLE QStringList itemsOf(const QString& category) const { return m_categoryItems.value(category); }
    Q_INVOKABLE QVariant priceOf(const QString& item) const;
    Q_INVOKABLE QVariant vatCodeOf(const QString& item) const;
    Q_INVOKABLE QVariant barcodeOf(const QString& item) const;
    Q_INVOKABLE qint64 stockOf(const QString& item) const { return m_stockList.value(item, 0); }
    Q_INVOKABLE bool hasStockEntry(const QString& item) const { return m_stockList.contains(item); }
    Q_INVOKABLE QString itemForBarcodeText(const QString& barcode) const;

    // The keys under which the maps are stored.
    static const QStringList& storageKeys();

signals:
    void changed();
    void noticeChanged();
    // A save failed: the catalogue is back to what the store holds (what a
    // restart shows), and notice says so.
    void saveFailed();
    void freeAmountVatCodeChanged();

private:
    // What an edit changed, for the save that follows it.
    struct Change {
        bool categories = false; // the categories list, the lists' names and order
        QString renamedList, renamedListTo;
        QHash<QString, QStringList> listItems; // list -> item names added or removed there
        QStringList entries; // items whose price, VAT code or barcode changed
        QStringList stock; // items whose stock changed
    };
    // Commits the change (and every map to be written whole) in one
    // transaction; throws AppError.
    void write(const Change& change);
    bool save(const Change& change);
    // Writes the given maps whole, and only them.
    void writeWhole(const QList<int>& keys);
    void writeWhole(QSqlDatabase& db, int index) const;
    void readTables(int index);
    void sortCategories();
    void setDefaults();
    void touch(bool items, bool barcodes);
    void recountItems();
    QString textOf(int index) const;
    void applyText(int index, const QString& text);
    void startEmpty(int index);
    // Returns the backup key, or an empty text when it could not be written.
    QString setAside(int index, const PreferenceStore::StoredRow& row, const QString& stamp);
    void setNotice(const QString& text);
    void restoreStored(const QString& error);

    PreferenceStore& m_store;
    QStringList m_categories;
    OrderedMap<QStringList> m_categoryItems;
    OrderedMap<Price> m_itemPrices;
    OrderedMap<QString> m_vatCodes;
    OrderedMap<qint64> m_barCodes;
    OrderedMap<qint64> m_stockList;
    int m_revision = 0;

    // How many category lists hold each item name (the duplicate check).
    QHash<QString, int> m_itemCount;
    // Built lazily, dropped on change.
    mutable QHash<qint64, QString> m_barcodeIndex;
    mutable bool m_barcodeIndexValid = false;
    mutable std::vector<std::pair<QString, QString>> m_searchIndex; // name, lower-case name
    mutable bool m_searchIndexValid = false;
    // The searches of the query being typed, each needle inside the next,
    // with the rows of m_searchIndex they found: a keystroke that adds a
    // letter filters the last result, one that removes it finds it here.
    struct SearchStep {
        QString needle;
        std::vector<int> rows;
    };
    mutable std::vector<SearchStep> m_searchSteps;
    static constexpr size_t kMaxSearchSteps = 64;
    // Maps to be written whole at the next save, and maps the store holds
    // in the tables (the others are JSON rows, or absent).
    bool m_dirty[6] = {true, true, true, true, true, true};
    bool m_inTables[6] = {};
    // Lists stored in another order than ascending (each position stored):
    // a change to one of them writes the whole list.
    QSet<QString> m_unorderedLists;
    // Stock rows written inside a transaction that may still roll back (the
    // one numbered m_unsureIn), or whose write failed: sent again with the
    // next write once that transaction is known to have rolled back, so the
    // file ends up with what memory holds.
    QSet<QString> m_unsureStock;
    quint64 m_unsureIn = 0;
    quint64 m_rollbacksSeen = 0;
    bool m_unsureFailed = false;
    void findUnorderedLists();
    // Damaged rows whose copy could not be made: never written over.
    bool m_writeBlocked[6] = {};
    QString m_notice;
};
