#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The items sold through the RT printer since the last close, one row per
// item name in first-sold order: quantities and amounts added up, unit price
// and VAT key of the latest sale of that name. Loaded once, when made.
class IncassiViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(double total READ total NOTIFY changed)
    // Rows of {name, quantity, unitPrice, vatCode, amount}.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit IncassiViewModel(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    double total() const { return m_total; }
    QVariantList items() const { return m_items; }

    // Reads the ledger again (the page does it once, when shown).
    Q_INVOKABLE void load();

signals:
    void changed();
    void message(const QString& text, bool error);

private:
    void fetchTakings();
    void loadSoldItems();

    // Set from creation until the deferred first load has run.
    bool m_loading = true;
    double m_total = 0.0;
    QVariantList m_items;
};
