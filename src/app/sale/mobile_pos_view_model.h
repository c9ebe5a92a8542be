#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "catalogue/catalogue.h"

class Cart;

// State of the narrow sale screen beyond what it shares with the wide one
// (categories, search and grid come from a WindowsPosViewModel): the price
// asked for an item without one, the cart's "items added" mark that makes
// the "Totale" tab pulse, and the home screen's way in to the "Totale" tab.
class MobilePosViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* catalogue READ catalogue WRITE setCatalogue NOTIFY catalogueChanged)
    Q_PROPERTY(bool itemsAdded READ itemsAdded NOTIFY cartChanged)
    Q_PROPERTY(int totalItems READ totalItems NOTIFY cartChanged)
public:
    explicit MobilePosViewModel(QObject* parent = nullptr);

    void classBegin() override { }
    // Joins the engine's cart and makes itself known to the home screen.
    void componentComplete() override;

    QObject* catalogue() const;
    void setCatalogue(QObject* catalogue);
    bool itemsAdded() const;
    int totalItems() const;

    // What "Conferma" of "Inserisci prezzo" accepts: a decimal number with
    // "," or "." that is finite and above 0 (as the calculator would give).
    static std::optional<double> parsePrice(const QString& text);

    // A tile tapped: one unit at the item's price, or priceRequested() for an
    // item without one.
    Q_INVOKABLE void pickProduct(const QString& name);
    // The price dialog confirmed: one unit at the price, or "Prezzo non
    // valido" and nothing added.
    Q_INVOKABLE bool addAtPrice(const QString& name, const QString& text);
    // The app bar's "Scontrini da inviare": the view shows "Totale" and the queue.
    Q_INVOKABLE void goToTotaleTab();

signals:
    void catalogueChanged();
    void cartChanged();
    void priceRequested(const QString& name);
    void totaleTabRequested();
    void message(const QString& text, bool error);

private:
    QPointer<Catalogue> m_catalogue;
    QPointer<Cart> m_cart;
};
