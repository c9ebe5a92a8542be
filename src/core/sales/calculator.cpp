/*
 * Turns key presses into a text expression and reports the amount it stands for through
 * valueReported. press() appends ordinary keys, evaluate() rewrites the text as plain arithmetic,
 * and the result, or 0.0 when there is none, goes out in euros. "⏎" takes another path: with a "%"
 * in the text it runs applyDiscount(), which hands the cart a fraction and the VAT rates copied
 * when the catalogue was set. A bound controller works on the same expression through callbacks.
 */
#include "calculator.h"
#include "sales_log.h"

#include "cart.h"
#include "catalogue/catalogue.h"
#include "common/app_error.h"
#include "expression.h"
#include "storage/error_log.h"

#include <QDebug>
#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>

namespace
{
const QString kClear = QStringLiteral("C");
const QString kEnter = QStringLiteral("⏎");
const QString kTimes = QStringLiteral("×");
const QString kPercent = QStringLiteral("%");
} // namespace

double parseVatValue(const QString& code)
{
    QString rest = code;
    rest.remove(u'%');
    bool ok = false;
    const double value = rest.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

QHash<QString, double> vatRatesOf(const Catalogue& catalogue)
{
    QHash<QString, double> rates;
    for (const auto& entry : catalogue.vatCodes())
        rates.insert(entry.key(), parseVatValue(entry.value()));
    return rates;
}

Calculator::Calculator(QObject* parent)
    : QObject(parent)
{
}

void Calculator::setCatalogue(Catalogue* catalogue)
{
    // Giving the same catalogue again stops here, so its codes are not read a second time.
    if (catalogue == m_catalogue)
        return;
    m_catalogue = catalogue;
    m_vatRates = catalogue ? vatRatesOf(*catalogue) : QHash<QString, double>();
    emit catalogueChanged();
}

std::optional<int> Calculator::quantityOf(const QString& expression)
{
    static const QRegularExpression units(QStringLiteral("^([0-9]{1,3})×$"));
    const auto match = units.match(expression);
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.captured(1).toInt();
    // The pattern also lets "0×" and "000×" through, which ask for no units; "007×" is 7.
    if (n < 1)
        return std::nullopt;
    return n;
}

void Calculator::setController(CalculatorController* controller)
{
    if (m_controller == controller)
        return;
    // The old controller may live on, and with its callbacks left in place it would still drive
    // this calculator.
    if (m_controller) {
        m_controller->setResetAction({});
        m_controller->setQuantitySource({});
        m_controller->setQuantityAction({});
    }
    m_controller = controller;
    if (controller) {
        // The callbacks are stored in the controller, which can outlive the calculator; the
        // guarded pointer turns them into no-ops then.
        QPointer<Calculator> self(this);
        controller->setResetAction([self] {
            if (self)
                self->clear();
        });
        controller->setQuantitySource(
            [self]() -> std::optional<int> { return self ? quantityOf(self->expression()) : std::nullopt; });
        controller->setQuantityAction([self](int units) {
            // The same range quantityOf() accepts, so a quantity put here can be read back from
            // the expression.
            if (!self || units < 1 || units > 999)
                return;
            self->setExpression(QString::number(units) + kTimes);
            emit self->valueReported(0.0);
        });
    }
    emit controllerChanged();
}

QStringList Calculator::keys()
{
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), kClear, QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), kTimes, QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
        kPercent, QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("."), kEnter};
}

bool Calculator::isActionKey(const QString& key)
{
    // These two keys act at once; "×" and "%" are ordinary text to press().
    return key == kClear || key == kEnter;
}

void Calculator::setExpression(const QString& expression)
{
    if (m_expression == expression)
        return;
    m_expression = expression;
    emit expressionChanged();
}

void Calculator::clear()
{
    // Listeners get the 0.0 below even when the expression was already empty and setExpression()
    // emits nothing.
    setExpression(QString());
    emit valueReported(0.0);
}

void Calculator::press(const QString& key)
{
    if (key == kClear) {
        clear();
        return;
    }
    if (key == kEnter) {
        if (m_expression.contains(kPercent))
            applyDiscount();
        return;
    }
    setExpression(m_expression + key);
    // Without a point the keypad types cents ("250" is 2.50); with one the
    // amount is already in euros ("2.50", "1.50×3"), kept to the cent.
    // A malformed or unfinished expression withdraws the amount reported
    // before it ("1." then "1..5" must not leave 1.00 to be sold): 0.0 is
    // "no amount", as after "C". The text stays, to go on typing.
    const auto value = evaluate(m_expression);
    // With a point, halves of a cent round away from zero: "1.5×1.25" is 1.875 and is reported as
    // 1.88.
    if (!value)
        emit valueReported(0.0);
    else
        emit valueReported(m_expression.contains(u'.') ? std::round(*value * 100) / 100 : *value / 100);
}

std::optional<double> Calculator::evaluate(const QString& expression)
{
    // "%" closes a number ("10%" is 10/100): a digit or point right after it
    // would otherwise run into the 100 ("5%5" read as 5/1005).
    for (qsizetype i = expression.indexOf(kPercent); i >= 0 && i + 1 < expression.size();
         i = expression.indexOf(kPercent, i + 1)) {
        const QChar next = expression.at(i + 1);
        if (next.isDigit() || next == u'.')
            return std::nullopt;
    }
    QString arithmetic = expression;
    // Plain text replacement: "200×10%" becomes "200*10/100", which is 20.
    arithmetic.replace(kTimes, QStringLiteral("*")).replace(kPercent, QStringLiteral("/100"));
    return evaluateExpression(arithmetic);
}

QObject* Calculator::cartObject() const
{
    return m_cart;
}

void Calculator::setCartObject(QObject* cart)
{
    // An object that is not a Cart casts to null, which detaches the current cart.
    setCart(qobject_cast<Cart*>(cart));
}

void Calculator::setCart(Cart* cart)
{
    if (cart == m_cart)
        return;
    m_cart = cart;
    emit cartChanged();
}

void Calculator::applyDiscount()
{
    QString number = m_expression;
    number.remove(kPercent);
    bool ok = false;
    // Only a lone number passes: "10%" gives 10, while "2×10%" leaves "2×10", which fails and
    // keeps the expression as typed.
    const double percent = number.toDouble(&ok);
    if (!ok) {
        qCInfo(lcSales).noquote() << "Error: Could not parse number from input";
        return;
    }
    if (m_cart)
        m_cart->applyDiscountDirectly(m_vatRates, percent / 100);
    emit valueReported(0.0);
    setExpression(QString());
}
