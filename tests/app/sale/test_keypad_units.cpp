/*
 * Checks that a number followed by "×" on the keypad sets how many units the next product tap
 * adds. The table test puts expressions straight through the calculator's parser. The other test
 * runs the whole path: key presses, a tile tap through the view model, the cart, a cash checkout,
 * and the sale document that reaches the simulated portal. The calculator and the view model must
 * be joined by setController before the keys are pressed, as the tap reads the quantity from
 * there.
 */
#include "catalogue/catalogue.h"
#include "sale/windows_pos_view_model.h"
#include "sales/calculator.h"
#include "sales/checkout_service.h"
#include "sales/checkout_ui.h"
#include "sales/sale_context.h"
#include "storage/preference_store.h"
#include "support/portal_sim_harness.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QTest>
#include <deque>
#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

// Pays cash, keeps the messages.
class CashUi : public CheckoutUi
{
public:
    QStringList messages;
    QCoro::Task<std::optional<QString>> choosePayment() override { co_return QStringLiteral("PC"); }
    QCoro::Task<std::optional<QString>> chooseRtPayment(QString, double) override { co_return std::nullopt; }
    void showMessage(const QString& text, bool) override { messages << text; }
    void focusBarcode() override { }
};

void press(Calculator& calculator, const QStringList& keys)
{
    for (const QString& key : keys)
        calculator.press(key);
}
} // namespace

// A number and "×" on the keypad, then a tile: that many units of the item.
class TestKeypadUnits : public QObject
{
    Q_OBJECT
private slots:
    void quantityOfTheKeypad_data()
    {
        QTest::addColumn<QString>("expression");
        // The boundary lies between 999 and 1000, and the "×" must be the last character: "3×"
        // gives 3, while "3×150" and "3" give no quantity.
        QTest::addColumn<int>("units"); // 0: no quantity
        QTest::newRow("3×") << "3×" << 3;
        QTest::newRow("12×") << "12×" << 12;
        QTest::newRow("999×") << "999×" << 999;
        QTest::newRow("1000× is a price") << "1000×" << 0;
        QTest::newRow("0×") << "0×" << 0;
        QTest::newRow("3×150 is a price") << "3×150" << 0;
        QTest::newRow("2.5×") << "2.5×" << 0;
        QTest::newRow("plain number") << "3" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void quantityOfTheKeypad()
    {
        QFETCH(QString, expression);
        QFETCH(int, units);
        // The fallback of 0 folds "no quantity" into the number column, so the "0×" row passes for
        // an empty result as well as for a zero.
        QCOMPARE(Calculator::quantityOf(expression).value_or(0), units);
    }

    void threeUnitsFromTheKeypadAreCertified()
    {
        TestShop shop;
        Catalogue& catalogue = shop.catalogue();
        catalogue.addNewCategory(QStringLiteral("Bar"));
        catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.20, QStringLiteral("10%"), 0);
        CashUi ui;
        SaleContext& sale = shop.sale();
        sale.checkout().setUi(&ui);
        sale.recoverAtStart();

        WindowsPosViewModel vm;
        vm.setCatalogue(&catalogue);
        vm.setCart(&sale.cart());
        Calculator calculator;
        calculator.setController(vm.calculatorController());

        press(calculator, {"3", "×"});
        QVERIFY(vm.tapProduct(QStringLiteral("Caffè")));
        QCOMPARE(sale.cart().bucket().at(0).prices, (QList<double>{1.20, 1.20, 1.20}));
        // The tap must also clear the keypad, or the 3 would multiply the next product too.
        QCOMPARE(calculator.expression(), QString());
        PortalSimHarness::wait(sale.checkout().checkout(false));
        QCOMPARE(shop.portal.sim().documents().size(), 1);
        // Units are summed over the matching lines, so one line of 3 and three lines of 1 both
        // pass.
        double units = 0;
        int posts = 0;
        for (const auto& r : shop.portal.sim().requestsTo("/ser/api/documenti/v1/doc/documenti/")) {
            if (r.method != "POST")
                continue;
            ++posts;
            const Json doc = Json::parse(r.body.toStdString());
            for (const Json& line : doc["documentoCommerciale"]["elementiContabili"])
                if (line["descrizioneProdotto"] == "Caffè")
                    units += QString::fromStdString(line["quantita"].get<std::string>()).toDouble();
            // The portal gets amounts as text with two decimals: 3 × 1.20 is "3.60".
            QCOMPARE(QString::fromStdString(doc["documentoCommerciale"]["vendita"][0]["importo"].get<std::string>()),
                QStringLiteral("3.60"));
        }
        QCOMPARE(posts, 1);
        QCOMPARE(units, 3.0);
        QVERIFY(sale.cart().bucket().isEmpty());

        // The quantity is used once; a price typed on the keypad is none.
        QVERIFY(vm.tapProduct(QStringLiteral("Caffè")));
        QCOMPARE(sale.cart().totalItems(), 1);
        // This leaves "3×150", which carries no quantity, so the tap adds one unit and the total
        // goes from 1 to 2, not 4.
        press(calculator, {"3", "×", "1", "5", "0"});
        QVERIFY(vm.tapProduct(QStringLiteral("Caffè")));
        QCOMPARE(sale.cart().totalItems(), 2);
    }
};

QTEST_MAIN(TestKeypadUnits)
#include "test_keypad_units.moc"
