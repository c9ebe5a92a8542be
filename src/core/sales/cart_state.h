#pragma once

#include "cart_item_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The one cart of the application, shared by every sale screen and kept until
// the application ends. A line is an item name with one price per unit; lines
// keep the order in which their item was first added.
//
// Every change emits changed(). Operations that save start a write of
// "cart_bucket" that runs on the next turn of the event loop and stores the
// cart as it is then; several changes in one turn give one write.
class CartState : public QObject
{
    Q_OBJECT
public:
    static CartState& instance();

    static const QList<CartItemModel>& bucket();
    static bool itemsAdded();
    static void setItemsAdded(bool added);

    // Adds one unit at the price, creating the line at the end when needed.
    static void addItem(const QString& name, double price);
    // Drops the whole line. Does not save: the next saving change writes it.
    static void removeItem(const QString& name);
    static void clearCart();
    // Removes the first unit of the line whose price equals the given one,
    // and the line with its last unit. False when there was no such unit.
    static bool removeUnit(const QString& name, double price);
    // Removes, unit by unit, the units of the given lines (those of a sale
    // just made); units added since stay.
    static void removeUnits(const QList<CartItemModel>& lines);
    // Reduces every unit price by the discount (a fraction, clamped to 0..1)
    // and rounds it to 0.05. vatRates maps item names to rate numbers (22.0
    // for "22%"); a missing name counts as 0.22.
    static void applyDiscountDirectly(const QHash<QString, double>& vatRates, double discount);

    static double totalPrice();
    static int totalItems();
    static QList<CartItemModel> toCartItemList();

    // Starts the write of "cart_bucket".
    static void saveCartToPrefs();
    // The text stored under "cart_bucket": item name -> JSON text of its prices.
    static QString bucketJson();

    // A single unit after the discount, exactly as the cart computes it.
    static double discountedPrice(double price, double rate, double discount);

signals:
    void changed();

private:
    CartState() = default;
    int indexOf(const QString& name) const;
    void writeNow();

    QList<CartItemModel> m_lines;
    bool m_itemsAdded = false;
    bool m_savePending = false;
};
