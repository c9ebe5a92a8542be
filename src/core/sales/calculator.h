#pragma once

#include "catalogue/catalogue.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Cart;

// The rate number of a VAT code: "22%" -> 22.0, "7.65%" -> 7.65, and 0.0 for
// a nature code such as "N4 Esenti".
double parseVatValue(const QString& code);

// Item name -> rate number, from the catalogue's VAT codes.
QHash<QString, double> vatRatesOf(const Catalogue& catalogue);

// Lets a sale screen clear the calculator it was given to.
class CalculatorController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void setResetAction(std::function<void()> action) { m_reset = std::move(action); }
    // Clears the calculator and reports 0.0; nothing when no calculator is bound.
    Q_INVOKABLE void reset()
    {
        if (m_reset)
            m_reset();
    }
    void setQuantitySource(std::function<std::optional<int>()> source) { m_quantity = std::move(source); }
    // The units the keypad asks for ("3×" typed, nothing after it); none
    // when it asks for none or no calculator is bound.
    std::optional<int> pendingQuantity() const { return m_quantity ? m_quantity() : std::nullopt; }
    void setQuantityAction(std::function<void(int)> action) { m_ask = std::move(action); }
    // Puts "units×" on the keypad, as if typed there (the keyboard's "3*");
    // nothing when no calculator is bound.
    Q_INVOKABLE void askQuantity(int units)
    {
        if (m_ask)
            m_ask(units);
    }

private:
    std::function<void()> m_reset;
    std::function<std::optional<int>()> m_quantity;
    std::function<void(int)> m_ask;
};

// The keypad's logic. Amounts are typed in cents: what is typed is evaluated
// as an expression ("×" multiplies, "%" divides by 100) and reported divided
// by 100; an expression with a point is in euros and reported as it is. "⏎" after a percentage applies it as a discount
// to the whole cart.
class Calculator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString expression READ expression NOTIFY expressionChanged)
    Q_PROPERTY(QString display READ display NOTIFY expressionChanged)
    Q_PROPERTY(CalculatorController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
    // The cart a discount applies to (a Cart); none, and "⏎" after a
    // percentage does nothing to any cart.
    Q_PROPERTY(QObject* cart READ cartObject WRITE setCartObject NOTIFY cartChanged)
    // Where the VAT rates of a discount come from: read once, when it is
    // given, so catalogue changes made later are not seen. None: no rates
    // (every line without a code of its own counts at 22 %).
    Q_PROPERTY(Catalogue* catalogue READ catalogue WRITE setCatalogue NOTIFY catalogueChanged)
public:
    explicit Calculator(QObject* parent = nullptr);

    QString expression() const { return m_expression; }
    QString display() const { return m_expression.isEmpty() ? QStringLiteral("0") : m_expression; }
    CalculatorController* controller() const { return m_controller; }
    void setController(CalculatorController* controller);
    const QHash<QString, double>& vatRates() const { return m_vatRates; }
    Catalogue* catalogue() const { return m_catalogue; }
    void setCatalogue(Catalogue* catalogue);
    QObject* cartObject() const;
    void setCartObject(QObject* cart);
    void setCart(Cart* cart);

    // The 16 keys, row by row.
    static QStringList keys();
    Q_INVOKABLE static bool isActionKey(const QString& key);

    Q_INVOKABLE void press(const QString& key);
    // What the keys typed as a number (before the division into cents):
    // "×" multiplies, "%" divides the number before it by 100. None when the
    // expression is malformed or incomplete.
    static std::optional<double> evaluate(const QString& expression);
    // A whole number of units, 1 to 999, followed by "×" and nothing else
    // ("3×"): the next product tile tapped is added that many times.
    static std::optional<int> quantityOf(const QString& expression);
    // Empties the expression and reports 0.0.
    Q_INVOKABLE void clear();

signals:
    // Every value the calculator reports, in euros.
    void valueReported(double value);
    void expressionChanged();
    void controllerChanged();
    void cartChanged();
    void catalogueChanged();

private:
    void setExpression(const QString& expression);
    void applyDiscount();

    QString m_expression;
    QHash<QString, double> m_vatRates;
    QPointer<CalculatorController> m_controller;
    QPointer<Cart> m_cart;
    QPointer<Catalogue> m_catalogue;
};
