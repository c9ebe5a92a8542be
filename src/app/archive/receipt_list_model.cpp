#include "receipt_list_model.h"

ReceiptListModel::ReceiptListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ReceiptListModel::setReceipts(const QList<Receipt>& receipts)
{
    const int before = count();
    beginResetModel();
    m_receipts = receipts;
    endResetModel();
    if (count() != before)
        emit countChanged();
}

int ReceiptListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QString ReceiptListModel::statusText(const Receipt& receipt)
{
    if (receipt.isVoided())
        return QStringLiteral("Annullato");
    if (!receipt.annulli)
        return QStringLiteral("Vendita");
    return QStringLiteral("Rif: ") + *receipt.annulli;
}

QVariant ReceiptListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Receipt& r = m_receipts.at(index.row());
    switch (role) {
    case IdtrxRole:
        return r.idtrx;
    case NumeroRole:
        return r.numeroProgressivo;
    case DataRole:
        return r.data;
    case TipoRole:
        return r.tipoOperazione;
    case VoidedRole:
        return r.isVoided();
    case StatusTextRole:
        return statusText(r);
    case AmountTextRole:
        return QStringLiteral("€") + QString::number(r.ammontareComplessivo, 'f', 2);
    default:
        return {};
    }
}

QHash<int, QByteArray> ReceiptListModel::roleNames() const
{
    return {{IdtrxRole, "idtrx"}, {NumeroRole, "numeroProgressivo"}, {DataRole, "dataText"},
        {TipoRole, "tipoOperazione"}, {VoidedRole, "voided"}, {StatusTextRole, "statusText"},
        {AmountTextRole, "amountText"}};
}

QVariantMap ReceiptListModel::toVariant(const Receipt& r)
{
    QVariantMap map{{QStringLiteral("idtrx"), r.idtrx}, {QStringLiteral("numeroProgressivo"), r.numeroProgressivo},
        {QStringLiteral("data"), r.data}, {QStringLiteral("tipoOperazione"), r.tipoOperazione},
        {QStringLiteral("ammontareComplessivo"), r.ammontareComplessivo}};
    // Absent stays absent: the preview reads it as undefined.
    if (r.annulli)
        map.insert(QStringLiteral("annulli"), *r.annulli);
    return map;
}

QVariantMap ReceiptListModel::receipt(const QString& idtrx) const
{
    for (const Receipt& r : m_receipts) {
        if (r.idtrx == idtrx)
            return toVariant(r);
    }
    return {};
}
