#include "sale/cart_model.h"
#include "sales/cart.h"
#include "storage/preference_store.h"
#include "support/cart_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestCartModel : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<CartFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Whatever the change, the rows are the cart's units in order, and a
    // single added or removed unit moves a single row.
    void rowsFollowTheCart()
    {
        CartModel model(&cart());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        cart().addItem(QStringLiteral("Acqua"), 1.0);
        cart().addItem(QStringLiteral("Torta"), 3.0);
        cart().addItem(QStringLiteral("Acqua"), 1.0);
        QCOMPARE(titles(model), (QStringList{"Acqua - €1.00", "Acqua - €1.00", "Torta - €3.00"}));
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(inserted.last().at(1).toInt(), 1);

        model.removeAt(2);
        QCOMPARE(titles(model), (QStringList{"Acqua - €1.00", "Acqua - €1.00"}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.totalItems(), 2);
        QCOMPARE(model.totalText(), QStringLiteral("2.00"));

        cart().addItem(QStringLiteral("Personalizzato"), 3.5);
        cart().applyDiscountDirectly({}, 0.10);
        QCOMPARE(titles(model), (QStringList{"Acqua - €0.90", "Acqua - €0.90", "Personalizzato - €3.15"}));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.empty());
        QCOMPARE(reset.size(), 0);
    }

    void removeAtTakesTheRowsPrice()
    {
        CartModel model(&cart());
        cart().addItem(QStringLiteral("Personalizzato"), 2.0);
        cart().addItem(QStringLiteral("Personalizzato"), 3.5);
        model.removeAt(1);
        QCOMPARE(cart().bucket()[0].prices, QList<double>{2.0});
        model.removeAt(5); // no such row
        QCOMPARE(model.totalItems(), 1);
    }

private:
    static QStringList titles(const CartModel& model)
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.data(model.index(i), CartModel::TitleRole).toString();
        return out;
    }

    Cart& cart() { return m_fixture->cart; }

    std::unique_ptr<CartFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestCartModel)
#include "test_cart_model.moc"
