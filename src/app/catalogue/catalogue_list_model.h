#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class Catalogue;

// The "Lista" tab's rows: for each category in category-items order a group
// header followed by its items (only the filtered item while a barcode filter
// is set). Groups left without rows are not shown; collapsed groups show only
// their header. A stock change redraws the rows in place, so the list keeps
// its scroll position.
class CatalogueListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ArticoliMenuViewModel")

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        NameRole,
        CategoryRole,
        DetailRole,
        StockRole,
        ExpandedRole,
        DuplicateBarcodeRole
    };

    explicit CatalogueListModel(QObject* parent = nullptr);

    void setCatalogue(Catalogue* catalogue);
    void setFilter(const QString& item); // empty: no filter
    Q_INVOKABLE void toggleGroup(const QString& category);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "€1.00 | IVA: 22% | Barcode: 11111", as the item row shows it.
    static QString detailText(const Catalogue& catalogue, const QString& item);

private:
    struct Row {
        QString category;
        QString item;
        bool header = false;
        bool operator==(const Row& o) const { return header == o.header && category == o.category && item == o.item; }
    };
    void rebuild();

    QPointer<Catalogue> m_catalogue;
    QString m_filter;
    QSet<QString> m_collapsed;
    QList<Row> m_rows;
    QSet<qint64> m_duplicateBarcodes;
};
