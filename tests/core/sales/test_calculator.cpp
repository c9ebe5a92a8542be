#include "sales/calculator.h"
#include "sales/cart.h"
#include "sales/expression.h"
#include "storage/preference_store.h"
#include "support/cart_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace
{
QList<double> reported(const QSignalSpy& spy)
{
    QList<double> values;
    for (const auto& args : spy)
        values << args.at(0).toDouble();
    return values;
}
} // namespace

class TestCalculator : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<CartFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void evaluate_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("number") << "250" << true << 250.0;
        QTest::newRow("product") << "150*3" << true << 450.0;
        QTest::newRow("left to right") << "1000*10/100" << true << 100.0;
        QTest::newRow("division chain") << "50/100/100" << true << 0.005;
        QTest::newRow("leading zeros") << "00" << true << 0.0;
        QTest::newRow("decimal point") << "2.5*2" << true << 5.0;
        QTest::newRow("incomplete") << "5*" << false << 0.0;
        QTest::newRow("leading operator") << "*5" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("division by zero") << "3/0" << false << 0.0;
        // muparser knows more than the keypad can type; none of it is let in.
        QTest::newRow("constant") << "_pi" << false << 0.0;
        QTest::newRow("list") << "5,3" << false << 0.0;
        QTest::newRow("sum") << "1+2" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << false << 0.0;
        // Numbers are digits with at most one point; operators stand between two numbers.
        QTest::newRow("double point") << "1..555" << false << 0.0;
        QTest::newRow("double point short") << "1..5" << false << 0.0;
        QTest::newRow("point after point") << "1.5." << false << 0.0;
        QTest::newRow("two operators") << "5**3" << false << 0.0;
        QTest::newRow("operator pair") << "5*/3" << false << 0.0;
        QTest::newRow("trailing division") << "5/" << false << 0.0;
        QTest::newRow("lone operator") << "*" << false << 0.0;
        QTest::newRow("percent alone") << "/100/100" << false << 0.0;
        QTest::newRow("point between operators") << "5*.*3" << false << 0.0;
        QTest::newRow("point number") << "5*.5" << true << 2.5;
        QTest::newRow("trailing point") << "2." << true << 2.0;
        QTest::newRow("exponent upper") << "1E5" << false << 0.0;
        QTest::newRow("spaces") << "1 2" << false << 0.0;
        QTest::newRow("zero by zero") << "0/0" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
    }

    void evaluate()
    {
        QFETCH(QString, expression);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const auto result = evaluateExpression(expression);
        QCOMPARE(result.has_value(), valid);
        if (valid)
            QCOMPARE(*result, value);
    }

    void parseVat_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("rate");
        QTest::newRow("22%") << "22%" << 22.0;
        QTest::newRow("7.65%") << "7.65%" << 7.65;
        QTest::newRow("spaces") << " 10 % " << 10.0;
        QTest::newRow("nature") << "N4 Esenti" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }

    void parseVat()
    {
        QFETCH(QString, code);
        QFETCH(double, rate);
        QCOMPARE(parseVatValue(code), rate);
    }

    void keySequences_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<double>>("reports");
        QTest::addColumn<QString>("display");
        QTest::newRow("cents") << QStringList{"3", "5", "0"} << QList<double>{0.03, 0.35, 3.5} << "350";
        QTest::newRow("percent") << QStringList{"5", "0", "%"} << QList<double>{0.05, 0.5, 0.005} << "50%";
        QTest::newRow("times") << QStringList{"1", "5", "0", "×", "3"} << QList<double>{0.01, 0.15, 1.5, 0.0, 4.5}
                               << "150×3";
        QTest::newRow("percent of amount") << QStringList{"1", "0", "0", "0", "×", "1", "0", "%"}
                                           << QList<double>{0.01, 0.1, 1.0, 10.0, 0.0, 10.0, 100.0, 1.0} << "1000×10%";
        QTest::newRow("double zero") << QStringList{"00"} << QList<double>{0.0} << "00";
        QTest::newRow("enter without percent") << QStringList{"1", "0", "⏎"} << QList<double>{0.01, 0.1} << "10";
        QTest::newRow("clear") << QStringList{"2", "5", "C"} << QList<double>{0.02, 0.25, 0.0} << "0";
        // With a point the amount is typed in euros, not in cents.
        QTest::newRow("euros with point")
            << QStringList{"2", ".", "5", "0"} << QList<double>{0.02, 2.0, 2.5, 2.5} << "2.50";
        QTest::newRow("euros times") << QStringList{"1", ".", "5", "0", "×", "3"}
                                     << QList<double>{0.01, 1.0, 1.5, 1.5, 0.0, 4.5} << "1.50×3";
        QTest::newRow("malformed keeps text") << QStringList{".", "."} << QList<double>{0.0, 0.0} << "..";
        // A key that leaves the expression malformed or unfinished withdraws
        // the amount (0.0): what was in force before is not sold.
        QTest::newRow("second point") << QStringList{"1", ".", ".", "5", "5", "5"}
                                      << QList<double>{0.01, 1.0, 0.0, 0.0, 0.0, 0.0} << "1..555";
        QTest::newRow("times first") << QStringList{"×", "5"} << QList<double>{0.0, 0.0} << "×5";
        QTest::newRow("times last") << QStringList{"5", "×"} << QList<double>{0.05, 0.0} << "5×";
        QTest::newRow("percent twice alone") << QStringList{"%", "%"} << QList<double>{0.0, 0.0} << "%%";
        QTest::newRow("percent twice") << QStringList{"5", "%", "%"} << QList<double>{0.05, 0.0005, 0.000005} << "5%%";
        QTest::newRow("times twice") << QStringList{"5", "×", "×", "3"} << QList<double>{0.05, 0.0, 0.0, 0.0} << "5××3";
        QTest::newRow("percent then digit") << QStringList{"5", "%", "5"} << QList<double>{0.05, 0.0005, 0.0} << "5%5";
        QTest::newRow("percent then point") << QStringList{"5", "%", "."} << QList<double>{0.05, 0.0005, 0.0} << "5%.";
    }

    void keySequences()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<double>, reports);
        QFETCH(QString, display);
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        Calculator calculator;
        calculator.setCart(&cart());
        QSignalSpy spy(&calculator, &Calculator::valueReported);
        for (const auto& key : keys)
            calculator.press(key);
        QCOMPARE(reported(spy), reports);
        QCOMPARE(calculator.display(), display);
        QCOMPARE(cart().bucket()[0].prices, QList<double>{1.0});
    }

    void incompleteExpressionWithdrawsTheAmount()
    {
        Calculator calculator;
        calculator.setCart(&cart());
        QSignalSpy spy(&calculator, &Calculator::valueReported);
        calculator.press(QStringLiteral("5"));
        calculator.press(QStringLiteral("×"));
        QCOMPARE(reported(spy), QList<double>({0.05, 0.0}));
        QCOMPARE(calculator.display(), QStringLiteral("5×"));
    }

    void discountOnEnter_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<double>>("prices");
        QTest::newRow("10%") << QStringList{"1", "0", "%", "⏎"} << QList<double>{0.9, 2.25};
        QTest::newRow("150% clamps") << QStringList{"1", "5", "0", "%", "⏎"} << QList<double>{0.0, 0.0};
    }

    void discountOnEnter()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<double>, prices);
        Catalogue catalogue(m_fixture->root.prefs());
        catalogue.initializeData();
        catalogue.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), 1.0, QStringLiteral("22%"), 0);
        catalogue.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Gelato"), 2.5, QStringLiteral("22%"), 0);
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Acqua"), 2.5);
        Calculator calculator;
        calculator.setCatalogue(&catalogue);
        calculator.setCart(&cart());
        QSignalSpy spy(&calculator, &Calculator::valueReported);
        for (const auto& key : keys)
            calculator.press(key);
        QCOMPARE(cart().bucket()[0].prices, prices);
        QCOMPARE(spy.last().at(0).toDouble(), 0.0);
        QCOMPARE(calculator.expression(), QString());
        QCOMPARE(calculator.display(), QStringLiteral("0"));
    }

    void unreadablePercentOnlyPrintsALine()
    {
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        Calculator calculator;
        calculator.setCart(&cart());
        for (const auto& key : {"5", "×", "1", "0", "%"})
            calculator.press(QString::fromUtf8(key));
        QSignalSpy spy(&calculator, &Calculator::valueReported);
        QTest::ignoreMessage(QtInfoMsg, "Error: Could not parse number from input");
        calculator.press(QStringLiteral("⏎"));
        QCOMPARE(spy.size(), 0);
        QCOMPARE(calculator.display(), QStringLiteral("5×10%"));
        QCOMPARE(cart().bucket()[0].prices, QList<double>{1.0});
    }

    // The rates are the catalogue's codes as they are when it is given;
    // an item added later is seen by the next calculator only.
    void ratesAreLoadedOnce()
    {
        Catalogue catalogue(m_fixture->root.prefs());
        catalogue.initializeData();
        for (const auto& [name, code] : {std::pair{"Acqua", "22%"}, {"Pane", "4%"}, {"Libro", "N2 Non soggette"}})
            catalogue.addNewItem(QStringLiteral("Bevande"), QString::fromUtf8(name), 1.0, QString::fromUtf8(code), 0);
        const QHash<QString, double> before = vatRatesOf(catalogue);
        Calculator calculator;
        calculator.setCatalogue(&catalogue);
        calculator.setCart(&cart());
        catalogue.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Latte"), 1.0, QStringLiteral("10%"), 0);
        QCOMPARE(calculator.vatRates(), before);
        QCOMPARE(calculator.vatRates().value(QStringLiteral("Acqua")), 22.0);
        QCOMPARE(calculator.vatRates().value(QStringLiteral("Pane")), 4.0);
        QCOMPARE(calculator.vatRates().value(QStringLiteral("Libro"), -1.0), 0.0);
        QVERIFY(!calculator.vatRates().contains(QStringLiteral("Latte")));
        Calculator next;
        next.setCatalogue(&catalogue);
        QCOMPARE(next.vatRates().value(QStringLiteral("Latte")), 10.0);
    }

    void controllerResets()
    {
        CalculatorController controller;
        controller.reset(); // nothing bound: nothing happens
        {
            Calculator calculator;
            calculator.setCart(&cart());
            calculator.setController(&controller);
            calculator.press(QStringLiteral("7"));
            QSignalSpy spy(&calculator, &Calculator::valueReported);
            controller.reset();
            QCOMPARE(reported(spy), QList<double>{0.0});
            QCOMPARE(calculator.expression(), QString());
        }
        controller.reset(); // the calculator is gone
    }

private:
    Cart& cart() { return m_fixture->cart; }

    std::unique_ptr<CartFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestCalculator)
#include "test_calculator.moc"
