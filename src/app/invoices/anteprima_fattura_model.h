#pragma once

#include "invoices/fattura_preview.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The rows of an invoice preview in screen order; the bodies of a lot
// follow one another, each from its own heading.
class AnteprimaFatturaModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int bodies READ bodies NOTIFY changed)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "heading", "section", "title", "info", "divider", "footer"
        LabelRole,
        ValueRole,
        BodyRole, // which body of the file, from 0
    };

    explicit AnteprimaFatturaModel(QObject* parent = nullptr);

    void setAnteprime(const QList<AnteprimaFattura>& previews);
    // Renders a file's text here; the failure's text, or empty.
    Q_INVOKABLE QString loadXml(const QString& xml, bool received, const QString& companyName);
    int count() const { return int(m_rows.size()); }
    int bodies() const { return m_bodies; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString kindName(AnteprimaRow::Kind kind);

signals:
    void changed();

private:
    struct Row {
        AnteprimaRow row;
        int body = 0;
    };
    QList<Row> m_rows;
    int m_bodies = 0;
};
