#pragma once

#include "product_list_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "catalogue/catalogue.h"
class Cart;
class CalculatorController;

// State of the wide sale screen: the category shown, the search text, and the
// last value of the calculator, used as the price of an item without one.
// It outlives a change between the screen's two arrangements.
class WindowsPosViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* catalogue READ catalogue WRITE setCatalogue NOTIFY catalogueChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(double customPrice READ customPrice WRITE setCustomPrice NOTIFY customPriceChanged)
    // The VAT code the keypad's amount goes to: the one picked on the keypad,
    // else the catalogue's setting. Back to the setting after each sale of it.
    Q_PROPERTY(
        QString freeAmountVatCode READ freeAmountVatCode WRITE setFreeAmountVatCode NOTIFY freeAmountVatCodeChanged)
    Q_PROPERTY(QStringList vatCodes READ vatCodes CONSTANT)
    Q_PROPERTY(ProductListModel* products READ products CONSTANT)
    Q_PROPERTY(CalculatorController* calculatorController READ calculatorController CONSTANT)
public:
    explicit WindowsPosViewModel(QObject* parent = nullptr);

    QObject* catalogue() const;
    void setCatalogue(QObject* catalogue);
    QStringList categories() const;
    QString selectedCategory() const { return m_selectedCategory; }
    bool searching() const;
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    double customPrice() const { return m_customPrice; }
    void setCustomPrice(double price);
    ProductListModel* products() { return &m_products; }
    CalculatorController* calculatorController() const { return m_controller; }
    QString freeAmountVatCode() const;
    void setFreeAmountVatCode(const QString& code);
    static QStringList vatCodes();

    // A chip tapped: shows the category with an empty search.
    Q_INVOKABLE void selectCategory(const QString& category);
    // A tile tapped: one unit at the item's price (as many as the keypad
    // asks for with "3×", and the keypad is cleared), or at the calculator's
    // value for an item without a price. False (with a warning) when neither.
    Q_INVOKABLE bool tapProduct(const QString& name);
    // The cart taps go to; unset, the cart of the engine's sale context.
    void setCart(Cart* cart) { m_cart = cart; }

signals:
    void catalogueChanged();
    void categoriesChanged();
    void selectedCategoryChanged();
    void searchQueryChanged();
    void customPriceChanged();
    void freeAmountVatCodeChanged();
    void message(const QString& text, bool error);

private:
    // Into the cart of the engine's sale context.
    void addToCart(const QString& name, double price);
    QPointer<Cart> m_cart;
    void refreshProducts();

    QPointer<Catalogue> m_catalogue;
    QString m_selectedCategory;
    QString m_searchQuery;
    double m_customPrice = 0.0;
    QString m_freeAmountVatCode; // empty: the catalogue's setting
    ProductListModel m_products;
    CalculatorController* m_controller;
};
