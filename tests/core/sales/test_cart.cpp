#include "sales/cart.h"
#include "sales/cart_item_model.h"
#include "storage/preference_store.h"
#include "support/cart_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>

namespace
{
// Prices are compared bit for bit: the discount must give exactly the double
// that the written order of operations gives.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QString pricesText(const QList<double>& prices)
{
    QStringList parts;
    for (double p : prices)
        parts << QString::number(p, 'g', 17);
    return parts.join(u',');
}

std::optional<QString> storedBucket(PreferenceStore& prefs)
{
    return prefs.getString(QStringLiteral("cart_bucket"));
}
} // namespace

class TestCart : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<CartFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void linesTotalsAndSavedCopy()
    {
        QSignalSpy changed(&cart(), &Cart::changed);
        QVERIFY(!cart().itemsAdded());
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Coca Cola"), 2.5);
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        QCOMPARE(changed.size(), 3);
        QVERIFY(cart().itemsAdded());

        const auto lines = cart().toCartItemList();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], (CartItemModel{QStringLiteral("Acqua"), {1.0, 1.0}}));
        QCOMPARE(lines[1], (CartItemModel{QStringLiteral("Coca Cola"), {2.5}}));
        QCOMPARE(cart().totalItems(), 3);
        QCOMPARE(cart().totalPrice(), 4.5);

        // The write runs after the changes; it stores the cart as it is then.
        QTRY_COMPARE(storedBucket(m_fixture->root.prefs()),
            std::optional(QString::fromUtf8(R"({"Acqua":"[1.0,1.0]","Coca Cola":"[2.5]"})")));

        QVERIFY(cart().removeUnit(QStringLiteral("Acqua"), 1.0));
        QCOMPARE(cart().bucket()[0].prices, QList<double>{1.0});
        QVERIFY(!cart().removeUnit(QStringLiteral("Acqua"), 3.0));
        QVERIFY(cart().removeUnit(QStringLiteral("Acqua"), 1.0));
        QCOMPARE(cart().bucket().size(), 1);
        QCOMPARE(cart().bucket()[0].name, QStringLiteral("Coca Cola"));
        QTRY_COMPARE(
            storedBucket(m_fixture->root.prefs()), std::optional(QString::fromUtf8(R"({"Coca Cola":"[2.5]"})")));

        // A line added again goes to the end of the order.
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        QCOMPARE(cart().bucket()[1].name, QStringLiteral("Acqua"));
    }

    void removeUnitTakesTheFirstEqualPrice()
    {
        cart().addItem(QStringLiteral("Personalizzato"), 3.5);
        cart().addItem(QStringLiteral("Personalizzato"), 1.0);
        cart().addItem(QStringLiteral("Personalizzato"), 3.5);
        QVERIFY(cart().removeUnit(QStringLiteral("Personalizzato"), 3.5));
        QCOMPARE(cart().bucket()[0].prices, (QList<double>{1.0, 3.5}));
    }

    void removeItemAndClear()
    {
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Torta"), 3.0);
        cart().removeItem(QStringLiteral("Acqua"));
        QCOMPARE(cart().totalItems(), 1);
        QVERIFY(cart().itemsAdded());
        cart().removeItem(QStringLiteral("Torta"));
        QVERIFY(!cart().itemsAdded());

        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        QTRY_COMPARE(
            storedBucket(m_fixture->root.prefs()), std::optional(QString::fromUtf8(R"({"Acqua":"[1.0,1.0]"})")));
        cart().clearCart();
        QVERIFY(!cart().itemsAdded());
        QCOMPARE(cart().totalPrice(), 0.0);

        // Unit by unit (a row deleted, a sale certified) as well.
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Torta"), 3.0);
        cart().removeUnits({CartItemModel{QStringLiteral("Acqua"), {1.0}}});
        QVERIFY(cart().itemsAdded());
        QVERIFY(cart().removeUnit(QStringLiteral("Torta"), 3.0));
        QVERIFY(!cart().itemsAdded());
        QTRY_COMPARE(storedBucket(m_fixture->root.prefs()), std::optional(QStringLiteral("{}")));
    }

    void discount_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<bool>("hasRate");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QList<double>>("expected");

        QTest::newRow("10% at 22") << QList<double>{1.0, 2.5, 4.5} << true << 22.0 << 0.10
                                   << QList<double>{0.90, 2.25, 4.05};
        QTest::newRow("1.08 rounds to 1.10") << QList<double>{1.20} << true << 22.0 << 0.10 << QList<double>{1.10};
        // 0.425 is a half step; dividing and multiplying by 23 leaves it just below.
        QTest::newRow("half step at 22 goes down")
            << QList<double>{0.50} << true << 22.0 << 0.15 << QList<double>{0.40};
        QTest::newRow("missing rate counts as 0.22")
            << QList<double>{0.50} << false << 0.0 << 0.15 << QList<double>{0.45};
        QTest::newRow("150% clamps to 100%")
            << QList<double>{1.0, 2.5, 4.5} << true << 22.0 << 1.5 << QList<double>{0.0, 0.0, 0.0};
        QTest::newRow("negative clamps to 0, only rounding")
            << QList<double>{1.23, 1.0, 0.02} << true << 22.0 << -0.2 << QList<double>{1.25, 1.0, 0.0};
        QTest::newRow("nature code rate 0") << QList<double>{9.99} << true << 0.0 << 0.10 << QList<double>{9.0};
    }

    void discount()
    {
        QFETCH(QList<double>, prices);
        QFETCH(bool, hasRate);
        QFETCH(double, rate);
        QFETCH(double, discount);
        QFETCH(QList<double>, expected);

        const QString name = QStringLiteral("Articolo");
        for (double p : prices)
            cart().addItem(name, p);
        QHash<QString, double> rates{{QStringLiteral("Altro"), 10.0}};
        if (hasRate)
            rates.insert(name, rate);
        cart().applyDiscountDirectly(rates, discount);

        const auto result = cart().bucket()[0].prices;
        QCOMPARE(result.size(), expected.size());
        for (int i = 0; i < result.size(); ++i)
            QVERIFY2(sameDouble(result[i], expected[i]),
                qPrintable(pricesText(result) + QStringLiteral(" != ") + pricesText(expected)));
    }

    void discountSavesAndKeepsOrder()
    {
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Torta"), 3.0);
        cart().addItem(QStringLiteral("Acqua"), 2.5);
        QTRY_VERIFY(storedBucket(m_fixture->root.prefs()).has_value());
        cart().applyDiscountDirectly({{QStringLiteral("Acqua"), 22.0}, {QStringLiteral("Torta"), 10.0}}, 0.10);
        QTRY_COMPARE(storedBucket(m_fixture->root.prefs()),
            std::optional(QString::fromUtf8(R"({"Acqua":"[0.9,2.25]","Torta":"[2.7]"})")));
        QCOMPARE(cart().totalPrice(), 0.9 + 2.25 + 2.7);
    }

    void cartItemModelJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("total");
        QTest::newRow("doubles") << R"({"name":"Acqua","prices":[1.0,2.5]})" << true << 3.5;
        QTest::newRow("integers read as doubles") << R"({"name":"Torta","prices":[3,1]})" << true << 4.0;
        QTest::newRow("empty") << R"({"name":"Torta","prices":[]})" << true << 0.0;
        QTest::newRow("name not a string") << R"({"name":5,"prices":[1.0]})" << false << 0.0;
        QTest::newRow("price not a number") << R"({"name":"Acqua","prices":["1.0"]})" << false << 0.0;
        QTest::newRow("prices missing") << R"({"name":"Acqua"})" << false << 0.0;
    }

    void cartItemModelJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, total);
        const auto json = nlohmann::ordered_json::parse(text.toStdString());
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(std::exception, CartItemModel::fromJson(json));
            return;
        }
        const auto line = CartItemModel::fromJson(json);
        QCOMPARE(line.total(), total);
        // Written back with the keys in order and doubles with a decimal point.
        const auto again = CartItemModel::fromJson(line.toJson());
        QCOMPARE(again, line);
        QVERIFY(QString::fromStdString(line.toJson().dump()).startsWith(QString::fromUtf8(R"({"name":)")));
    }

    void cartItemModelWritesDecimalPoint()
    {
        const CartItemModel line{QStringLiteral("Succo d’arancia"), {1.0, 2.5, 3.0}};
        QCOMPARE(QString::fromStdString(line.toJson().dump()),
            QString::fromUtf8(R"({"name":"Succo d’arancia","prices":[1.0,2.5,3.0]})"));
    }

    // A write still pending when its cart goes is dropped: it can never land
    // in a store that a later cart (or a later test) uses.
    void pendingWriteGoesWithTheCart()
    {
        {
            Cart doomed(m_fixture->root.prefs());
            doomed.addItem(QStringLiteral("Acqua"), 1.0);
        }
        // Zero timers run in order: once this one ran, the cart's would have.
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(storedBucket(m_fixture->root.prefs()), std::optional<QString>());
    }

private:
    Cart& cart() { return m_fixture->cart; }

    std::unique_ptr<CartFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestCart)
#include "test_cart.moc"
