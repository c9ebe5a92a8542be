#pragma once

#include "archive/receipt.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of a receipt search, ready to draw: a list of thousands of
// receipts stays a model, never a JavaScript array.
class ReceiptListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the archive view-model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdtrxRole = Qt::UserRole + 1,
        NumeroRole,
        DataRole,
        TipoRole,
        VoidedRole, // "annulli" is "A"
        StatusTextRole, // "Annullato", "Vendita" or "Rif: <annulli>"
        AmountTextRole, // "€" and two decimals
    };

    explicit ReceiptListModel(QObject* parent = nullptr);

    void setReceipts(const QList<Receipt>& receipts);
    const QList<Receipt>& receipts() const { return m_receipts; }
    int count() const { return int(m_receipts.size()); }
    // The receipt as the preview takes it; an empty map for an unknown id.
    Q_INVOKABLE QVariantMap receipt(const QString& idtrx) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString statusText(const Receipt& receipt);
    static QVariantMap toVariant(const Receipt& receipt);

signals:
    void countChanged();

private:
    QList<Receipt> m_receipts;
};
