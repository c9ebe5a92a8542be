#pragma once

#include "common/row_diff_list_model.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "catalogue/catalogue.h"

// The items a product grid shows: name and price text ("€4.50", or "---"
// for an item without a price).
class ProductListModel : public RowDiffListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the sale screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, PriceTextRole };

    explicit ProductListModel(QObject* parent = nullptr);

    void setItems(QStringList names, const Catalogue* catalogue);
    // The catalogue changed: prices shown may differ even for the same names.
    void refreshPrices();
    const QStringList& names() const { return m_names; }
    int count() const { return int(m_names.size()); }
    Q_INVOKABLE QString nameAt(int row) const { return m_names.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "€" + the price with two decimals, or "---" without a price.
    static QString priceText(const Catalogue* catalogue, const QString& name);

signals:
    void countChanged();

private:
    QStringList m_names;
    QPointer<const Catalogue> m_catalogue;
};
