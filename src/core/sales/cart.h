#pragma once

#include "cart_item_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class PreferenceStore;

// The cart of the sale being prepared, shared by every sale screen of one
// sale context. A line is an item name with one price per unit; lines keep
// the order in which their item was first added.
//
// Every change emits changed(). Operations that save start a write of
// "cart_bucket" that runs on the next turn of the event loop and stores the
// cart as it is then; several changes in one turn give one write. A write
// still pending when the cart goes is dropped with it.
class Cart : public QObject
{
    Q_OBJECT
    // The lottery code of the sale being prepared (see lotteryCode()).
    Q_PROPERTY(QString lotteryCode READ lotteryCode WRITE setLotteryCode NOTIFY lotteryCodeChanged)
public:
    explicit Cart(PreferenceStore& prefs, QObject* parent = nullptr);

    const QList<CartItemModel>& bucket() const { return m_lines; }
    bool itemsAdded() const { return m_itemsAdded; }
    void setItemsAdded(bool added);

    // Adds one unit at the price, creating the line at the end when needed.
    // vatCode: the code a free amount's line carries (see CartItemModel).
    // The note (a weighed unit's "0,365 kg × €12,90/kg") is shown with the
    // unit and kept in memory only: the stored cart holds prices.
    void addItem(const QString& name, double price, const QString& vatCode = {}, const QString& note = {});
    // The notes of a line's units, as (price, note) in the order they were
    // added; units without one have none here.
    QList<QPair<double, QString>> notesOf(const QString& name) const { return m_notes.value(name); }
    // Every unit of the lines, one by one as addItem adds them.
    void addLines(const QList<CartItemModel>& lines);
    // Drops the whole line. Does not save: the next saving change writes it.
    void removeItem(const QString& name);
    void clearCart();
    // Removes the first unit of the line whose price equals the given one,
    // and the line with its last unit. False when there was no such unit.
    bool removeUnit(const QString& name, double price);
    // Removes, unit by unit, the units of the given lines (those of a sale
    // just made); units added since stay.
    void removeUnits(const QList<CartItemModel>& lines);
    // Reduces every unit price by the discount (a fraction, clamped to 0..1)
    // and rounds it to 0.05. vatRates maps item names to rate numbers (22.0
    // for "22%"); a missing name counts as 0.22. A line with its own code
    // uses that code's rate.
    void applyDiscountDirectly(const QHash<QString, double>& vatRates, double discount);

    double totalPrice() const;
    int totalItems() const;
    QList<CartItemModel> toCartItemList() const { return m_lines; }

    // Starts the write of "cart_bucket".
    void saveCartToPrefs();
    // Makes a started write now, inside the caller's transaction (a sale's
    // acceptance): the turn of the event loop does not write it again.
    void writePendingSave();
    // The text stored under "cart_bucket": item name -> JSON text of its prices.
    QString bucketJson() const;

    // A single unit after the discount, exactly as the cart computes it.
    static double discountedPrice(double price, double rate, double discount);

    // The lottery code of the sale being prepared ("" when none): it belongs
    // to this sale only, so it is kept in memory, never stored, and the
    // checkout clears it when the sale is certified or not due one.
    QString lotteryCode() const { return m_lotteryCode; }
    void setLotteryCode(const QString& code);

signals:
    void changed();
    void lotteryCodeChanged();

private:
    int indexOf(const QString& name) const;
    void writeNow();
    void dropNote(const QString& name, double price);

    PreferenceStore& m_prefs;
    QString m_lotteryCode;
    QList<CartItemModel> m_lines;
    QHash<QString, QList<QPair<double, QString>>> m_notes;
    bool m_itemsAdded = false;
    bool m_savePending = false;
};
