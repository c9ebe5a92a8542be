#pragma once

#include "invoices/fattura.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The invoices of one list of the invoice page, ready to draw: received or
// issued search results, or the transmitted invoices with their state.
class FatturaListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the invoice view-models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdFatturaRole = Qt::UserRole + 1,
        TitoloRole, // the counterpart: the supplier of a received one, else the client
        NumeroRole,
        DataRole,
        ImponibileRole,
        ImpostaRole,
        StatoRole,
    };
    struct Row {
        QString idFattura;
        QString titolo;
        QString numeroFattura;
        QString dataFattura;
        QString imponibile;
        QString imposta;
        QString stato;
    };

    explicit FatturaListModel(QObject* parent = nullptr);

    void setRicevute(const QList<Fattura>& list);
    void setEmesse(const QList<FatturaInviata>& list);
    void setTrasmesse(const QList<Fattura>& list);
    const QList<Row>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void setRows(QList<Row> rows);
    QList<Row> m_rows;
};
