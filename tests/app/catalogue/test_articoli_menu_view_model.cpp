#include "catalogue/articoli_menu_view_model.h"
#include "catalogue/catalogue.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

// What the catalogue screen's form sends to the catalogue.
class TestArticoliMenuViewModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        m_catalogue = std::make_unique<Catalogue>();
        m_catalogue->initializeData();
    }
    void cleanup()
    {
        m_catalogue.reset();
        m_root.reset();
    }

    // A stored code outside the offered list stays chosen, unseen, and is
    // passed on unchanged.
    void hiddenVatCodeIsKept()
    {
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Vino"), 8.0, QStringLiteral("N3"), 5);
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        vm.chooseEditCategory(QStringLiteral("Bevande"));
        vm.chooseEditItem(QStringLiteral("Vino"));
        QCOMPARE(vm.editVatCode(), QStringLiteral("N3"));
        QVERIFY(!vm.vatCodes().contains(vm.editVatCode()));
        vm.setProperty("priceText", QStringLiteral("9"));
        vm.modifyItemPressed();
        QCOMPARE(m_catalogue->vatCodeOf(QStringLiteral("Vino")).toString(), QStringLiteral("N3"));
        QCOMPARE(m_catalogue->itemPrices().value(QStringLiteral("Vino")), std::optional<double>(9.0));
        QCOMPARE(vm.editVatCode(), QString());
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("integer");
        QTest::newRow("point") << "2.50" << QVariant(2.5) << QVariant();
        QTest::newRow("comma") << "2,50" << QVariant() << QVariant();
        QTest::newRow("blanks") << " 3 " << QVariant(3.0) << QVariant(qint64(3));
        QTest::newRow("negative") << "-4" << QVariant(-4.0) << QVariant(qint64(-4));
        QTest::newRow("letters") << "abc" << QVariant() << QVariant();
        QTest::newRow("not finite") << "1e999" << QVariant() << QVariant();
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, price);
        QFETCH(QVariant, integer);
        const auto p = ArticoliMenuViewModel::parsePrice(text);
        QCOMPARE(p.has_value(), price.isValid());
        if (p)
            QCOMPARE(*p, price.toDouble());
        const auto i = ArticoliMenuViewModel::parseInteger(text);
        QCOMPARE(i.has_value(), integer.isValid());
        if (i)
            QCOMPARE(*i, integer.toLongLong());
    }

    // Searching 0 finds the last item stored without a barcode; a code that
    // no item has shows everything.
    void barcodeFilter()
    {
        m_catalogue->addNewItem(QStringLiteral("Snack"), QStringLiteral("Arachidi"), 1.0, QStringLiteral("22%"), {});
        m_catalogue->addNewItem(QStringLiteral("Snack"), QStringLiteral("Mandorle"), 1.0, QStringLiteral("22%"), {});
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        const int all = vm.listModel()->rowCount();
        vm.setSearchText(QStringLiteral("0"));
        QCOMPARE(vm.filter(), QStringLiteral("Mandorle"));
        QCOMPARE(vm.listModel()->rowCount(), 2); // the group header and the item
        vm.setSearchText(QStringLiteral("9999"));
        QCOMPARE(vm.filter(), QString());
        QCOMPARE(vm.listModel()->rowCount(), all);
    }

    // A stock change redraws rows in place instead of resetting the list.
    void stockChangeKeepsTheRows()
    {
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        QSignalSpy reset(vm.listModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(vm.listModel(), &QAbstractItemModel::dataChanged);
        QVERIFY(vm.changeStock(QStringLiteral("Acqua"), QString(), 1));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!vm.changeStock(QStringLiteral("Acqua"), QStringLiteral("0"), 1));
        QCOMPARE(m_catalogue->stockOf(QStringLiteral("Acqua")), 1);
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<Catalogue> m_catalogue;
};

QTEST_MAIN(TestArticoliMenuViewModel)
#include "test_articoli_menu_view_model.moc"
