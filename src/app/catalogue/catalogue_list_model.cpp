#include "catalogue_list_model.h"

#include "catalogue/catalogue.h"
#include "common/fixed.h"

CatalogueListModel::CatalogueListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CatalogueListModel::setCatalogue(Catalogue* catalogue)
{
    if (m_catalogue == catalogue)
        return;
    if (m_catalogue)
        disconnect(m_catalogue, nullptr, this, nullptr);
    m_catalogue = catalogue;
    if (m_catalogue)
        connect(m_catalogue, &Catalogue::changed, this, &CatalogueListModel::rebuild);
    rebuild();
}

void CatalogueListModel::setFilter(const QString& item)
{
    if (m_filter == item)
        return;
    m_filter = item;
    rebuild();
}

void CatalogueListModel::toggleGroup(const QString& category)
{
    if (!m_collapsed.remove(category))
        m_collapsed.insert(category);
    rebuild();
}

void CatalogueListModel::rebuild()
{
    QList<Row> rows;
    m_duplicateBarcodes = m_catalogue ? m_catalogue->duplicateBarcodes() : QSet<qint64>();
    if (m_catalogue) {
        rows.reserve(m_catalogue->categoryItems().size() + (m_filter.isEmpty() ? m_catalogue->itemPrices().size() : 0));
        for (const auto& group : m_catalogue->categoryItems()) {
            const QStringList& items = group.value();
            const bool any = m_filter.isEmpty() ? !items.isEmpty() : items.contains(m_filter);
            if (!any)
                continue;
            rows.append(Row{group.key(), {}, true});
            if (m_collapsed.contains(group.key()))
                continue;
            for (const QString& item : items)
                if (m_filter.isEmpty() || item == m_filter)
                    rows.append(Row{group.key(), item, false});
        }
    }
    if (rows == m_rows) {
        // Same rows: prices, codes or stock changed. Redraw in place.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CatalogueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString CatalogueListModel::detailText(const Catalogue& catalogue, const QString& item)
{
    const auto* price = catalogue.itemPrices().find(item);
    const auto* vat = catalogue.vatCodes().find(item);
    const auto* barcode = catalogue.barCodes().find(item);
    return QStringLiteral("€") + (price && *price ? toFixed(**price, 2) : QStringLiteral("N/A"))
        + QStringLiteral(" | IVA: ") + (vat ? *vat : QStringLiteral("N/A")) + QStringLiteral(" | Barcode: ")
        + (barcode ? QString::number(*barcode) : QStringLiteral("N/A"));
}

QVariant CatalogueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || !m_catalogue)
        return {};
    const Row& row = m_rows.at(index.row());
    const bool header = row.header;
    switch (role) {
    case KindRole:
        return header ? QStringLiteral("header") : QStringLiteral("item");
    case NameRole:
    case Qt::DisplayRole:
        return header ? row.category : row.item;
    case CategoryRole:
        return row.category;
    case DetailRole:
        return header ? QString() : detailText(*m_catalogue, row.item);
    case StockRole:
        return header ? QVariant() : QVariant(m_catalogue->stockOf(row.item));
    case ExpandedRole:
        return !m_collapsed.contains(row.category);
    case DuplicateBarcodeRole: {
        if (header)
            return false;
        const auto* barcode = m_catalogue->barCodes().find(row.item);
        return barcode && m_duplicateBarcodes.contains(*barcode);
    }
    }
    return {};
}

QHash<int, QByteArray> CatalogueListModel::roleNames() const
{
    return {{KindRole, "kind"}, {NameRole, "name"}, {CategoryRole, "category"}, {DetailRole, "detail"},
        {StockRole, "stock"}, {ExpandedRole, "expanded"}, {DuplicateBarcodeRole, "duplicateBarcode"}};
}
