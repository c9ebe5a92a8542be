#include "fattura_list_model.h"

FatturaListModel::FatturaListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void FatturaListModel::setRows(QList<Row> rows)
{
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void FatturaListModel::setRicevute(const QList<Fattura>& list)
{
    QList<Row> rows;
    rows.reserve(list.size());
    for (const Fattura& f : list)
        rows.append(
            {f.idFattura, f.denominazioneEmittente, f.numeroFattura, f.dataFattura, f.imponibile, f.imposta, f.stato});
    setRows(std::move(rows));
}

void FatturaListModel::setEmesse(const QList<FatturaInviata>& list)
{
    QList<Row> rows;
    rows.reserve(list.size());
    for (const FatturaInviata& f : list)
        rows.append({f.idFattura, f.denominazioneCliente, f.numeroFattura, f.dataFattura, f.imponibile, f.imposta, {}});
    setRows(std::move(rows));
}

void FatturaListModel::setTrasmesse(const QList<Fattura>& list)
{
    QList<Row> rows;
    rows.reserve(list.size());
    for (const Fattura& f : list)
        rows.append(
            {f.idFattura, f.denominazioneCliente, f.numeroFattura, f.dataFattura, f.imponibile, f.imposta, f.stato});
    setRows(std::move(rows));
}

int FatturaListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant FatturaListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case IdFatturaRole:
        return r.idFattura;
    case TitoloRole:
        return r.titolo;
    case NumeroRole:
        return r.numeroFattura;
    case DataRole:
        return r.dataFattura;
    case ImponibileRole:
        return r.imponibile;
    case ImpostaRole:
        return r.imposta;
    case StatoRole:
        return r.stato;
    default:
        return {};
    }
}

QHash<int, QByteArray> FatturaListModel::roleNames() const
{
    return {{IdFatturaRole, "idFattura"}, {TitoloRole, "titolo"}, {NumeroRole, "numeroFattura"},
        {DataRole, "dataFattura"}, {ImponibileRole, "imponibile"}, {ImpostaRole, "imposta"}, {StatoRole, "stato"}};
}
