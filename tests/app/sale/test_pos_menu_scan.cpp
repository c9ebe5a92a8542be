#include "catalogue/catalogue.h"
#include "catalogue/scale_barcode.h"
#include "sale/cart_model.h"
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
        Catalogue catalogue{m_fixture->root.prefs()};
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

        catalogue.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Aranciata"), 2.2, QStringLiteral("22%"), 4242);
        vm.setCatalogue(nullptr);
        vm.setCatalogue(&catalogue);
        QVERIFY(vm.scan(QStringLiteral("4242")));
        QCOMPARE(m_fixture->cart.totalItems(), 1);
        QCOMPARE(m_fixture->cart.bucket().at(0).name, QStringLiteral("Aranciata"));
    }

    // A code that several items carry adds none of them by itself: the
    // cashier picks one among those that can be sold (in the catalogue's
    // order); a code carried by one sellable item adds it at once.
    void sharedBarcodeAsksWhichItem_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("added"); // added at once, without a choice
        QTest::newRow("11111") << "11111"
                               << QStringList{"Acqua", "Coca Cola", "Torta", "Panino al prosciutto", "Cheeseburger"}
                               << "";
        QTest::newRow("111111") << "111111"
                                << QStringList{"Succo d’arancia", "Patatine", "Popcorn", "Noccioline", "Gelato",
                                       "Biscotti", "Panino vegetariano"}
                                << "";
        QTest::newRow("one of two sellable") << "777" << QStringList{} << "Pane";
        QTest::newRow("unique") << "4242" << QStringList{} << "Aranciata";
    }
    void sharedBarcodeAsksWhichItem()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, choices);
        QFETCH(QString, added);
        Catalogue catalogue{m_fixture->root.prefs()};
        catalogue.initializeData();
        catalogue.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Aranciata"), 2.2, QStringLiteral("22%"), 4242);
        catalogue.addNewItem(QStringLiteral("Snack"), QStringLiteral("Pane"), 1.0, QStringLiteral("4%"), 777);
        catalogue.addNewItem(
            QStringLiteral("Snack"), QStringLiteral("Pane a peso"), std::nullopt, QStringLiteral("4%"), 777);
        PosMenuViewModel vm;
        vm.setCart(&m_fixture->cart);
        vm.setCatalogue(&catalogue);
        vm.componentComplete();
        QSignalSpy asked(&vm, &PosMenuViewModel::choiceRequested);
        QSignalSpy scanned(&vm, &PosMenuViewModel::scanned);

        QVERIFY(vm.scan(code));
        if (!added.isEmpty()) {
            QCOMPARE(asked.size(), 0);
            QCOMPARE(m_fixture->cart.bucket().size(), 1);
            QCOMPARE(m_fixture->cart.bucket().at(0).name, added);
            return;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), code);
        QStringList names;
        for (const QVariant& row : asked.at(0).at(1).toList())
            names << row.toMap().value(QStringLiteral("name")).toString();
        QCOMPARE(names, choices);
        QVERIFY(m_fixture->cart.bucket().isEmpty());
        QCOMPARE(scanned.size(), 0);

        // Only an item of the choice can be picked, and only once.
        QVERIFY(!vm.pickScanned(QStringLiteral("Aranciata")));
        QVERIFY(vm.pickScanned(choices.at(2)));
        QVERIFY(!vm.pickScanned(choices.at(2)));
        QCOMPARE(m_fixture->cart.bucket().size(), 1);
        QCOMPARE(m_fixture->cart.bucket().at(0).name, choices.at(2));
        QCOMPARE(m_fixture->cart.bucket().at(0).prices, QList<double>{**catalogue.itemPrices().find(choices.at(2))});
        QCOMPARE(scanned.size(), 1);
    }

    // Scale labels at the counter: a weighed unit shows its weight in the
    // cart, a label with a wrong check digit is refused with the alert, a
    // code no pattern fits takes the plain barcode path, and a weighed code
    // held by two items asks which one and weighs at the one picked.
    void scaleLabels()
    {
        QVERIFY(storeScalePatterns(m_fixture->root.prefs(), {"21IIIIIPPPPPC", "28IIIIIWWWWWC"}).isEmpty());
        Catalogue catalogue{m_fixture->root.prefs()};
        catalogue.initializeData();
        catalogue.addNewCategory(QStringLiteral("Banco"));
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Prosciutto"), 12.90, QStringLiteral("10%"), 1234);
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Salame"), 20.0, QStringLiteral("10%"), 55555);
        catalogue.addNewItem(QStringLiteral("Banco"), QStringLiteral("Coppa"), 24.0, QStringLiteral("10%"), 55555);
        // A plain 13-digit code of the in-store range, as an item's own barcode.
        catalogue.addNewItem(
            QStringLiteral("Banco"), QStringLiteral("Cesto"), 15.0, QStringLiteral("22%"), 2300000000009);
        PosMenuViewModel vm;
        vm.setCart(&m_fixture->cart);
        vm.setCatalogue(&catalogue);
        vm.componentComplete();
        QSignalSpy sounds(&vm, &PosMenuViewModel::soundPlayed);
        QSignalSpy messages(&vm, &PosMenuViewModel::message);
        QSignalSpy asked(&vm, &PosMenuViewModel::choiceRequested);

        QVERIFY(vm.scan(QStringLiteral("2801234003656")));
        QVERIFY(vm.scan(QStringLiteral("2101234004715")));
        QCOMPARE(m_fixture->cart.bucket().at(0).prices, (QList<double>{4.71, 4.71}));
        QCOMPARE(m_fixture->cart.notesOf(QStringLiteral("Prosciutto")),
            (QList<QPair<double, QString>>{{4.71, QStringLiteral("0,365 kg × €12,90/kg")}}));
        // The weighed unit keeps its weight on the cart line; the priced one has none.
        CartModel model(&m_fixture->cart);
        QCOMPARE(model.titleAt(0), QStringLiteral("Prosciutto 0,365 kg × €12,90/kg - €4.71"));
        QCOMPARE(model.titleAt(1), QStringLiteral("Prosciutto - €4.71"));
        m_fixture->cart.removeUnit(QStringLiteral("Prosciutto"), 4.71);
        QCOMPARE(model.titleAt(0), QStringLiteral("Prosciutto - €4.71"));
        vm.scan(QStringLiteral("2801234003656"));

        QVERIFY(!vm.scan(QStringLiteral("2801234003657")));
        QCOMPARE(sounds.last().at(0).toString(), QStringLiteral("alert"));
        QVERIFY(messages.last().at(0).toString().contains(QStringLiteral("cifra di controllo")));
        QCOMPARE(m_fixture->cart.totalItems(), 2);

        QVERIFY(vm.scan(QStringLiteral("2300000000009")));
        QCOMPARE(m_fixture->cart.bucket().last().name, QStringLiteral("Cesto"));

        QVERIFY(vm.scan(QStringLiteral("2855555005004")));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(m_fixture->cart.totalItems(), 3);
        QVERIFY(vm.pickScanned(QStringLiteral("Coppa")));
        QCOMPARE(m_fixture->cart.bucket().last().name, QStringLiteral("Coppa"));
        QCOMPARE(m_fixture->cart.bucket().last().prices, QList<double>{12.0});
        QCOMPARE(m_fixture->cart.notesOf(QStringLiteral("Coppa")).at(0).second, QStringLiteral("0,500 kg × €24,00/kg"));
    }

private:
    std::unique_ptr<CartFixture> m_fixture;
};

QTEST_MAIN(TestPosMenuScan)
#include "test_pos_menu_scan.moc"
