#pragma once

#include "common/row_diff_list_model.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class Cart;

// The cart as a list of single units, one row per unit price in cart order,
// with the totals the cart column shows. Made in QML, it shows the cart of
// its engine's sale context.
class CartModel : public RowDiffListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int totalItems READ totalItems NOTIFY cartChanged)
    Q_PROPERTY(double totalPrice READ totalPrice NOTIFY cartChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY cartChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY cartChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY cartChanged)
    // The row of the unit the last change added (the last unit of the line
    // that grew); -1 when the change added none.
    Q_PROPERTY(int addedRow READ addedRow NOTIFY cartChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, PriceRole, TitleRole, NoteRole };

    explicit CartModel(QObject* parent = nullptr);
    explicit CartModel(Cart* cart, QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int totalItems() const;
    double totalPrice() const;
    QString totalText() const;
    bool empty() const;
    int lineCount() const;
    int addedRow() const { return m_addedRow; }

    // Removes the unit of the row (the first equal price of its line).
    Q_INVOKABLE void removeAt(int row);
    // One more unit like the row's: its line, price, VAT code and note.
    Q_INVOKABLE void addLike(int row);
    // Removes the row's whole line.
    Q_INVOKABLE void removeLineAt(int row);
    Q_INVOKABLE void clear();
    Q_INVOKABLE QString titleAt(int row) const;
    Q_INVOKABLE QString nameAt(int row) const;
    // The last row of the item's line; -1 when the cart has none.
    Q_INVOKABLE int lastRowOf(const QString& name) const;

signals:
    void cartChanged();

private:
    void setCart(Cart* cart);
    void rebuild();

    QPointer<Cart> m_cart;
    struct Unit {
        QString name;
        double price;
        QString note;
        bool operator==(const Unit&) const = default;
    };
    QList<Unit> m_units;
    int m_addedRow = -1;
};
