#include "catalogue/catalogue.h"
#include "sale/pos_menu_view_model.h"
#include "support/cart_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

// The sale tab's barcode map: a code adds its item, and 0 (an item stored
// without a barcode) adds nothing.
class TestPosMenuScan : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<CartFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void zeroIsNoBarcode()
    {
        Catalogue catalogue;
        catalogue.initializeData();
        catalogue.addNewItem(
            QStringLiteral("Bevande"), QStringLiteral("Chinotto"), 2.0, QStringLiteral("22%"), std::nullopt);
        QCOMPARE(catalogue.barCodes().value(QStringLiteral("Chinotto")), 0);

        PosMenuViewModel vm;
        vm.setCart(&m_fixture->cart);
        vm.setCatalogue(&catalogue);
        vm.componentComplete();
        QSignalSpy failed(&vm, &PosMenuViewModel::scanFailed);

        QVERIFY(!vm.scan(QStringLiteral("0")));
        QVERIFY(!vm.scan(QStringLiteral(" 0 ")));
        QCOMPARE(failed.size(), 2);
        QVERIFY(m_fixture->cart.bucket().isEmpty());

        QVERIFY(vm.scan(QStringLiteral("111111")));
        QCOMPARE(m_fixture->cart.totalItems(), 1);
        QCOMPARE(m_fixture->cart.bucket().at(0).name, QStringLiteral("Panino vegetariano"));
    }

private:
    std::unique_ptr<CartFixture> m_fixture;
};

QTEST_MAIN(TestPosMenuScan)
#include "test_pos_menu_scan.moc"
