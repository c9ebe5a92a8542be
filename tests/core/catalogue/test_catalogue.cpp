#include "catalogue/catalogue.h"
#include "catalogue/catalogue_json.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/test_env.h"

#include <QtTest>
#include <functional>
#include <memory>

using Op = std::function<void(Catalogue&)>;
using Check = std::function<void(Catalogue&)>;
Q_DECLARE_METATYPE(Op)

namespace
{
PreferenceStore& prefs()
{
    return PreferenceStore::instance();
}
QString stored(const QString& key)
{
    return prefs().getString(key).value_or(QStringLiteral("<absent>"));
}
const QString kSucco = QStringLiteral("Succo d\u2019arancia");
} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    void firstRunWritesDefaultTexts()
    {
        Catalogue c;
        c.initializeData();
        QCOMPARE(stored("categories"), QStringLiteral(R"(["Cerca","Bevande","Snack","Dolci","Panini"])"));
        QCOMPARE(stored("categoryItems"),
            QStringLiteral(R"({"Bevande":["Acqua","Coca Cola","%1"],"Snack":["Patatine","Popcorn","Noccioline"],)"
                           R"("Dolci":["Torta","Gelato","Biscotti","Personalizzato"],)"
                           R"("Panini":["Panino al prosciutto","Panino vegetariano","Cheeseburger"]})")
                .arg(kSucco));
        QCOMPARE(stored("itemPrices"),
            QStringLiteral(R"({"Acqua":1.0,"Coca Cola":2.5,"%1":2.0,"Patatine":1.5,"Popcorn":2.0,)"
                           R"("Noccioline":1.2,"Torta":3.0,"Gelato":2.5,"Biscotti":1.8,)"
                           R"("Panino al prosciutto":4.5,"Panino vegetariano":4.0,"Cheeseburger":5.0})")
                .arg(kSucco));
        QVERIFY(!stored("VATCodes").contains(QLatin1String("Personalizzato")));
        QCOMPARE(stored("VATCodes").count(QLatin1String("\"22%\"")), 12);
        QVERIFY(stored("barCodes").startsWith(QLatin1String(R"({"Acqua":11111,"Coca Cola":11111,)")));
        QVERIFY(!prefs().contains(QStringLiteral("stockList")));
        QCOMPARE(prefs().getBool(QStringLiteral("firstRun")), std::optional<bool>(false));
        QVERIFY(!c.useRT());

        // Default barcodes are shared; the last item stored with a code wins.
        QCOMPARE(c.itemForBarcode(11111), std::optional<QString>(QStringLiteral("Cheeseburger")));
        QCOMPARE(c.itemForBarcode(111111), std::optional<QString>(QStringLiteral("Panino vegetariano")));
        QCOMPARE(c.itemForBarcode(0), std::nullopt);
    }

    // Each row changes the default catalogue and checks the stored text of one
    // key, then that a fresh catalogue loaded from the store sees the same.
    void operations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("category Acque sorts in")
            << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Acque")); }) << "categories"
            << R"(["Cerca","Acque","Bevande","Dolci","Panini","Snack"])";
        QTest::newRow("category items follow the order")
            << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Acque")); }) << "categoryItems"
            << QStringLiteral(R"({"Acque":[],"Bevande":["Acqua","Coca Cola","%1"],)"
                              R"("Dolci":["Torta","Gelato","Biscotti","Personalizzato"],)"
                              R"("Panini":["Panino al prosciutto","Panino vegetariano","Cheeseburger"],)"
                              R"("Snack":["Patatine","Popcorn","Noccioline"]})")
                   .arg(kSucco);
        QTest::newRow("existing category ignored")
            << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Snack")); }) << "categories"
            << R"(["Cerca","Bevande","Snack","Dolci","Panini"])";
        QTest::newRow("Aranciata sorts into Bevande")
            << Op([](Catalogue& c) {
                   c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Aranciata"), 1.5, QStringLiteral("10%"), 42);
               })
            << "categoryItems"
            << QStringLiteral(R"({"Bevande":["Acqua","Aranciata","Coca Cola","%1"],"Snack")").arg(kSucco);
        QTest::newRow("no price is the string null") << Op([](Catalogue& c) {
            c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Chinotto"), std::nullopt, QStringLiteral("22%"),
                std::nullopt);
        }) << "itemPrices"
                                                     << R"("Cheeseburger":5.0,"Chinotto":"null"})";
        QTest::newRow("no barcode is 0") << Op([](Catalogue& c) {
            c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Chinotto"), std::nullopt, QStringLiteral("22%"),
                std::nullopt);
        }) << "barCodes"
                                         << R"("Cheeseburger":11111,"Chinotto":0})";
        QTest::newRow("item into missing category ignored") << Op([](Catalogue& c) {
            c.addNewItem(QStringLiteral("Vini"), QStringLiteral("Rosso"), 5.0, QStringLiteral("22%"), 1);
        }) << "itemPrices"
                                                            << R"("Cheeseburger":5.0})";
        QTest::newRow("stock -3 on untracked item")
            << Op([](Catalogue& c) { c.updateStock(QStringLiteral("Acqua"), -3); }) << "stockList"
            << R"({"Acqua":-3})";
        QTest::newRow("rename keeps the stock under the old name") << Op([](Catalogue& c) {
            c.updateStock(QStringLiteral("Acqua"), 5);
            QCOMPARE(c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Acqua naturale"),
                         1.1, QStringLiteral("22%"), 11111),
                Catalogue::EditResult::Done);
            QCOMPARE(c.stockOf(QStringLiteral("Acqua naturale")), 0);
        }) << "stockList"
                                                                   << R"({"Acqua":5})";
        QTest::newRow("renamed item moves to the end of the maps") << Op([](Catalogue& c) {
            c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Acqua naturale"), 1.1,
                QStringLiteral("22%"), std::nullopt);
        }) << "itemPrices"
                                                                   << R"("Cheeseburger":5.0,"Acqua naturale":1.1})";
        QTest::newRow("category rename re-sorts") << Op([](Catalogue& c) {
            QCOMPARE(
                c.modifyCategory(QStringLiteral("Snack"), QStringLiteral("Aperitivo")), Catalogue::EditResult::Done);
        }) << "categories"
                                                  << R"(["Cerca","Aperitivo","Bevande","Dolci","Panini"])";
        QTest::newRow("remove category drops its items")
            << Op([](Catalogue& c) { c.removeCategory(QStringLiteral("Bevande")); }) << "itemPrices"
            << R"({"Patatine":1.5,"Popcorn":2.0,"Noccioline":1.2,"Torta":3.0,"Gelato":2.5,"Biscotti":1.8,)"
               R"("Panino al prosciutto":4.5,"Panino vegetariano":4.0,"Cheeseburger":5.0})";
        QTest::newRow("removed item keeps its stock") << Op([](Catalogue& c) {
            c.updateStock(QStringLiteral("Torta"), 2);
            c.removeItem(QStringLiteral("Dolci"), QStringLiteral("Torta"));
            QVERIFY(!c.containsItem(QStringLiteral("Torta")));
        }) << "stockList"
                                                      << R"({"Torta":2})";
    }

    void operations()
    {
        QFETCH(Op, op);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QString before;
        QStringList categoryNames;
        {
            Catalogue c;
            c.initializeData();
            op(c);
            if (QTest::currentTestFailed())
                return;
            before = stored(key);
            if (expected.startsWith(QLatin1Char('{')) || expected.startsWith(QLatin1Char('[')))
                QCOMPARE(before.left(expected.size()), expected);
            else
                QVERIFY2(before.endsWith(expected), qPrintable(before));
            categoryNames = c.categoryNames();
        }
        // A restart reads back the same maps and would write the same text
        // (item lists come back sorted, so only their order of keys is kept).
        Catalogue reloaded;
        reloaded.initializeData();
        QCOMPARE(reloaded.categoryNames(), categoryNames);
        QVERIFY(reloaded.saveData());
        if (key != QLatin1String("categoryItems"))
            QCOMPARE(stored(key), before);
    }

    void noPriceSurvivesRestart()
    {
        {
            Catalogue c;
            c.initializeData();
            c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Chinotto"), std::nullopt, QStringLiteral("22%"),
                std::nullopt);
        }
        Catalogue c;
        c.initializeData();
        QVERIFY(c.itemPrices().contains(QStringLiteral("Chinotto")));
        QCOMPARE(c.itemPrices().value(QStringLiteral("Chinotto")), std::nullopt);
        QVERIFY(!c.priceOf(QStringLiteral("Chinotto")).isValid());
        QCOMPARE(c.barCodes().value(QStringLiteral("Chinotto")), 0);
        QCOMPARE(c.itemForBarcode(0), std::optional<QString>(QStringLiteral("Chinotto")));
    }

    // Refused changes leave every stored key as it was.
    void refusedChangesKeepTheCatalogue_data()
    {
        QTest::addColumn<Op>("op");
        QTest::newRow("Personalizzato has no price entry") << Op([](Catalogue& c) {
            QCOMPARE(c.modifyItem(QStringLiteral("Dolci"), QStringLiteral("Personalizzato"),
                         QStringLiteral("Su misura"), 3.0, QStringLiteral("22%"), 5),
                Catalogue::EditResult::Ignored);
        });
        QTest::newRow("item renamed onto another item") << Op([](Catalogue& c) {
            QCOMPARE(c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Torta"), 9.0,
                         QStringLiteral("10%"), 7),
                Catalogue::EditResult::NameTaken);
        });
        QTest::newRow("category renamed onto another category") << Op([](Catalogue& c) {
            QCOMPARE(
                c.modifyCategory(QStringLiteral("Snack"), QStringLiteral("Dolci")), Catalogue::EditResult::NameTaken);
        });
        QTest::newRow("category renamed onto Cerca") << Op([](Catalogue& c) {
            QCOMPARE(
                c.modifyCategory(QStringLiteral("Snack"), QStringLiteral("Cerca")), Catalogue::EditResult::NameTaken);
        });
        QTest::newRow("empty new item name") << Op([](Catalogue& c) {
            QCOMPARE(c.modifyItem(
                         QStringLiteral("Bevande"), QStringLiteral("Acqua"), QString(), 1.0, QStringLiteral("22%"), 1),
                Catalogue::EditResult::Ignored);
        });
    }

    void refusedChangesKeepTheCatalogue()
    {
        QFETCH(Op, op);
        Catalogue c;
        c.initializeData();
        QStringList before;
        for (const QString& key : Catalogue::storageKeys())
            before << stored(key);
        const auto items = c.categoryItems();
        const auto prices = c.itemPrices();
        const int revision = c.revision();
        op(c);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(c.categoryItems() == items);
        QVERIFY(c.itemPrices() == prices);
        QCOMPARE(c.revision(), revision);
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(stored(Catalogue::storageKeys().at(i)), before.at(i));
    }

    void renameToSameNameIsAllowed()
    {
        Catalogue c;
        c.initializeData();
        QCOMPARE(c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Acqua"), 0.8,
                     QStringLiteral("10%"), 5),
            Catalogue::EditResult::Done);
        QCOMPARE(c.itemPrices().value(QStringLiteral("Acqua")), std::optional<double>(0.8));
        QCOMPARE(c.itemForBarcode(5), std::optional<QString>(QStringLiteral("Acqua")));
    }

    // A malformed key stops the load there: earlier keys applied, later ones
    // keep their defaults, and the error reaches the log.
    void partialLoad()
    {
        prefs().setBool(QStringLiteral("firstRun"), false);
        prefs().setBool(QStringLiteral("usaRT"), true);
        prefs().setString(QStringLiteral("categories"), QStringLiteral(R"(["Cerca","Vini"])"));
        prefs().setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Vini":["Rosso","Bianco"]})"));
        prefs().setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Rosso":12,"Bianco":"null"})"));
        prefs().setString(QStringLiteral("VATCodes"), QStringLiteral(R"({"Rosso":"22%","Bianco":"N4 Esenti"})"));
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral(R"({"Rosso":1.5,"Bianco":2})"));
        prefs().setString(QStringLiteral("stockList"), QStringLiteral(R"({"Rosso":4})"));

        Catalogue c;
        c.initializeData();
        QVERIFY(c.useRT());
        QCOMPARE(c.categories(), QStringList({QStringLiteral("Cerca"), QStringLiteral("Vini")}));
        // Lists are sorted when loaded.
        QCOMPARE(c.itemsOf(QStringLiteral("Vini")), QStringList({QStringLiteral("Bianco"), QStringLiteral("Rosso")}));
        QCOMPARE(c.itemPrices().value(QStringLiteral("Rosso")), std::optional<double>(12.0));
        QCOMPARE(c.vatCodeOf(QStringLiteral("Bianco")).toString(), QStringLiteral("N4 Esenti"));
        // barCodes and everything after it kept the defaults.
        QCOMPARE(c.barCodes().value(QStringLiteral("Cheeseburger")), 11111);
        QVERIFY(!c.barCodes().contains(QStringLiteral("Rosso")));
        QVERIFY(c.stockList().isEmpty());
        const QString log = readTextFile(errorLogPath());
        QVERIFY2(log.contains(QLatin1String("barCodes")), qPrintable(log));
    }

    void malformedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("price neither number nor null") << "itemPrices"
                                                       << R"({"Acqua":"1.0"})";
        QTest::newRow("price JSON null") << "itemPrices"
                                         << R"({"Acqua":null})";
        QTest::newRow("barcode as text") << "barCodes"
                                         << R"({"Acqua":"123"})";
        QTest::newRow("stock not integer") << "stockList"
                                           << R"({"Acqua":2.5})";
        QTest::newRow("categories not a list") << "categories"
                                               << R"({"Cerca":1})";
        QTest::newRow("items not lists") << "categoryItems"
                                         << R"({"Bevande":"Acqua"})";
        QTest::newRow("broken JSON") << "VATCodes"
                                     << R"({"Acqua":"22%")";
    }

    void malformedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        prefs().setBool(QStringLiteral("firstRun"), false);
        prefs().setString(key, text);
        Catalogue c;
        c.initializeData();
        Catalogue fresh;
        QCOMPARE(c.categories(), fresh.categories());
        QVERIFY(c.categoryItems() == fresh.categoryItems());
        QVERIFY(c.itemPrices() == fresh.itemPrices());
        QVERIFY(c.barCodes() == fresh.barCodes());
        QVERIFY(readTextFile(errorLogPath()).contains(key));
    }

    void textsRoundTrip()
    {
        const QString odd = QStringLiteral("T\u00e8 \"speciale\"\\\n\t\u2019\U0001F600");
        {
            Catalogue c;
            c.initializeData();
            c.addNewCategory(odd);
            c.addNewItem(odd, odd, 0.1 + 0.2, QStringLiteral("7.65%"), 9'007'199'254'740'993LL);
            c.addNewItem(odd, QStringLiteral("Grande"), 1e21, QStringLiteral("22%"), -1);
        }
        Catalogue c;
        c.initializeData();
        QCOMPARE(c.itemsOf(odd), QStringList({QStringLiteral("Grande"), odd}));
        QCOMPARE(c.itemPrices().value(odd), std::optional<double>(0.1 + 0.2));
        QCOMPARE(c.itemPrices().value(QStringLiteral("Grande")), std::optional<double>(1e21));
        QCOMPARE(c.barCodes().value(odd), 9'007'199'254'740'993LL);
        QCOMPARE(c.vatCodeOf(odd).toString(), QStringLiteral("7.65%"));
    }

    void readsValidJsonOfAnyLayout()
    {
        const auto prices = CatalogueJson::readPrices(QStringLiteral("itemPrices"),
            QStringLiteral(" {\n \"A\" : 2 ,\t\"B\\u00e8\\\"\" : -1.5e1, \"C\":\"null\" } "));
        QCOMPARE(prices.keys(), QStringList({QStringLiteral("A"), QStringLiteral("B\u00e8\""), QStringLiteral("C")}));
        QCOMPARE(prices.value(QStringLiteral("A")), std::optional<double>(2.0));
        QCOMPARE(prices.value(QStringLiteral("B\u00e8\"")), std::optional<double>(-15.0));
        QCOMPARE(prices.value(QStringLiteral("C"), 1.0), std::nullopt);
        // A repeated key keeps its first place and takes the last value.
        const auto stock
            = CatalogueJson::readIntegers(QStringLiteral("stockList"), QStringLiteral(R"({"A":1,"B":2,"A":3})"));
        QCOMPARE(stock.keys(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(stock.value(QStringLiteral("A")), 3);
    }

    void priceText_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1.0 << "1.0";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("tenths") << 1.2 << "1.2";
        QTest::newRow("ten") << 10.0 << "10.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("sum") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("huge") << 1e21 << "1e+21";
        QTest::newRow("tiny") << 1.5e-7 << "1.5e-7";
    }

    void priceText()
    {
        QFETCH(double, price);
        QFETCH(QString, text);
        QCOMPARE(CatalogueJson::priceText(price), text);
    }

    void searchAndLookup()
    {
        Catalogue c;
        c.initializeData();
        QCOMPARE(c.searchItems(QStringLiteral("COLA")), QStringList{QStringLiteral("Coca Cola")});
        QCOMPARE(c.searchItems(QString()).size(), 13);
        c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Coca Cola"), QStringLiteral("Cola Zero"), 2.0,
            QStringLiteral("22%"), 555);
        QCOMPARE(c.searchItems(QStringLiteral("cola")), QStringList{QStringLiteral("Cola Zero")});
        QCOMPARE(c.itemForBarcodeText(QStringLiteral(" 555 ")), QStringLiteral("Cola Zero"));
        QCOMPARE(c.itemForBarcodeText(QStringLiteral("abc")), QString());
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
