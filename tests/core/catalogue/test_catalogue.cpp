/*
 * Checks the shop's catalogue (categories, items, prices, VAT codes, barcodes, stock) against a
 * real preference store, down to the exact JSON text it stores. Tests begin with an empty data
 * root, build a Catalogue on its store and call initializeData, which either loads what is stored
 * or writes the defaults. They then edit the catalogue and compare its maps or the stored texts; a
 * second Catalogue on the same store plays the part of a restart. The damage tests close the store
 * and alter its file directly, and the disk-full test uses a small disk of its own.
 */
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_json.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/small_disk.h"
#include "support/test_env.h"

#include <QtTest>
#include <functional>
#include <memory>

using Op = std::function<void(Catalogue&)>;
using Check = std::function<void(Catalogue&)>;
// Lets a test table carry a function in a column: addColumn and QFETCH pass their values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(Op)

class TestCatalogue : public QObject
{
    Q_OBJECT
    PreferenceStore& prefs() { return m_root->prefs(); }
    // The marker is not valid JSON, so a missing key cannot pass for an empty map or list in a
    // comparison.
    QString stored(const QString& key) { return prefs().getString(key).value_or(QStringLiteral("<absent>")); }
    static inline const QString kSucco = QStringLiteral("Succo d\u2019arancia");

    // A shop's own catalogue (no default item in it), stored and closed.
    void storeShopCatalogue()
    {
        // With firstRun false and a catalogue present, initializeData has no reason to write
        // defaults. None of the items here is a default one, so finding "Acqua" later is proof
        // that defaults were written over the shop's data.
        prefs().setBool(QStringLiteral("firstRun"), false);
        prefs().setBool(QStringLiteral("usaRT"), true);
        prefs().setString(QStringLiteral("categories"), QStringLiteral(R"(["Cerca","Vini"])"));
        prefs().setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Vini":["Bianco","Rosso"]})"));
        prefs().setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Rosso":12.0,"Bianco":8.0})"));
        prefs().setString(QStringLiteral("VATCodes"), QStringLiteral(R"({"Rosso":"22%","Bianco":"22%"})"));
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral(R"({"Rosso":1,"Bianco":2})"));
        prefs().setString(QStringLiteral("stockList"), QStringLiteral(R"({"Rosso":4})"));
        // Not a catalogue key: it is here to show that repairing the catalogue leaves the rest of
        // the store alone.
        prefs().setDouble(QStringLiteral("daily_total"), 20.0);
        // The file is edited from outside next, so the store must not keep it open or hold changes
        // that are not yet in it.
        m_root->closePrefs();
    }

private slots:
    // Qt Test calls init and cleanup around each row of a table too, so no row sees the edits of
    // the one before.
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    // The stored texts are compared as a whole, which fixes the order of the keys and the way
    // numbers are written, such as 1.0 and not 1.
    void firstRunWritesDefaultTexts()
    {
        Catalogue c{m_root->prefs()};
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
        // "Personalizzato" is listed as an item but has neither price nor VAT code. That is why 13
        // default items give only 12 codes.
        QVERIFY(!stored("VATCodes").contains(QLatin1String("Personalizzato")));
        QCOMPARE(stored("VATCodes").count(QLatin1String("\"22%\"")), 12);
        QVERIFY(stored("barCodes").startsWith(QLatin1String(R"({"Acqua":11111,"Coca Cola":11111,)")));
        QVERIFY(!prefs().contains(QStringLiteral("stockList")));
        // The flag is cleared together with the first write; otherwise the next start would count
        // as a first run again.
        QCOMPARE(prefs().getBool(QStringLiteral("firstRun")), std::optional<bool>(false));

        // Default barcodes are shared; the last item stored with a code wins.
        QCOMPARE(c.itemForBarcode(11111), std::optional<QString>(QStringLiteral("Cheeseburger")));
        QCOMPARE(c.itemForBarcode(111111), std::optional<QString>(QStringLiteral("Panino vegetariano")));
        // No default item is stored with code 0, so it finds nothing here. Once an item without a
        // barcode is added this changes, as noPriceSurvivesRestart shows.
        QCOMPARE(c.itemForBarcode(0), std::nullopt);
    }

    // Each row changes the default catalogue and checks the stored text of one
    // key, then that a fresh catalogue loaded from the store sees the same.
    void operations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("key");
        // A text that begins with a brace or bracket is compared with the start of the stored
        // value, and any other text with its end. A row can thus quote just the part its edit
        // affects.
        QTest::addColumn<QString>("expected");

        // Adding a category sorts the whole list, not just the new name: the default order
        // Bevande, Snack, Dolci, Panini becomes alphabetical. "Cerca" is left out of the sorting
        // and stays first.
        QTest::newRow("category Acque sorts in")
            << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Acque")); }) << "categories"
            << R"(["Cerca","Acque","Bevande","Dolci","Panini","Snack"])";
        // Only the categories are put in order. The item lists keep theirs, so Torta still comes
        // before Gelato.
        QTest::newRow("category items follow the order")
            << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Acque")); }) << "categoryItems"
            << QStringLiteral(R"({"Acque":[],"Bevande":["Acqua","Coca Cola","%1"],)"
                              R"("Dolci":["Torta","Gelato","Biscotti","Personalizzato"],)"
                              R"("Panini":["Panino al prosciutto","Panino vegetariano","Cheeseburger"],)"
                              R"("Snack":["Patatine","Popcorn","Noccioline"]})")
                   .arg(kSucco);
        // The unsorted default order is still there, which shows that the refused call did not
        // even re-sort the list.
        QTest::newRow("existing category ignored")
            << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Snack")); }) << "categories"
            << R"(["Cerca","Bevande","Snack","Dolci","Panini"])";
        // Here the item list is the one that gets sorted, placing Aranciata between Acqua and Coca
        // Cola, while the categories keep their default order.
        QTest::newRow("Aranciata sorts into Bevande")
            << Op([](Catalogue& c) {
                   c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Aranciata"), 1.5, QStringLiteral("10%"), 42);
               })
            << "categoryItems"
            << QStringLiteral(R"({"Bevande":["Acqua","Aranciata","Coca Cola","%1"],"Snack")").arg(kSucco);
        // A missing price is stored as the text "null" in quotes, not as JSON null, which
        // malformedTexts treats as damage.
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
        // The price map still ends with Cheeseburger, so nothing was stored for an item that no
        // category would list.
        QTest::newRow("item into missing category ignored") << Op([](Catalogue& c) {
            c.addNewItem(QStringLiteral("Vini"), QStringLiteral("Rosso"), 5.0, QStringLiteral("22%"), 1);
        }) << "itemPrices"
                                                            << R"("Cheeseburger":5.0})";
        // Stock may go below zero, and an item without an entry gets one on its first change.
        QTest::newRow("stock -3 on untracked item")
            << Op([](Catalogue& c) { c.updateStock(QStringLiteral("Acqua"), -3); }) << "stockList"
            << R"({"Acqua":-3})";
        QTest::newRow("rename carries the stock") << Op([](Catalogue& c) {
            c.updateStock(QStringLiteral("Torta"), 1);
            c.updateStock(QStringLiteral("Acqua"), 5);
            QCOMPARE(c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Acqua naturale"),
                         1.1, QStringLiteral("22%"), 11111),
                Catalogue::EditResult::Done);
            QCOMPARE(c.stockOf(QStringLiteral("Acqua naturale")), 5);
            QVERIFY(!c.hasStockEntry(QStringLiteral("Acqua")));
        }) << "stockList"
                                                  << R"({"Torta":1,"Acqua naturale":5})";
        // A removed item's stock left under the new name is not inherited.
        QTest::newRow("rename of an untracked item drops a stale entry") << Op([](Catalogue& c) {
            // Torta leaves an entry of 2 behind when it is removed. Biscotti has no stock entry,
            // so after it takes the name Torta there must be none at all: keeping the 2 would give
            // it stock it does not have.
            c.updateStock(QStringLiteral("Torta"), 2);
            c.removeItem(QStringLiteral("Dolci"), QStringLiteral("Torta"));
            c.updateStock(QStringLiteral("Gelato"), 1);
            c.modifyItem(QStringLiteral("Dolci"), QStringLiteral("Biscotti"), QStringLiteral("Torta"), 1.8,
                QStringLiteral("22%"), std::nullopt);
            QVERIFY(!c.hasStockEntry(QStringLiteral("Torta")));
        }) << "stockList"
                                                                         << R"({"Gelato":1})";
        // Acqua is the first key by default. After the rename its entry follows Cheeseburger,
        // because the new name goes in as a new key.
        QTest::newRow("renamed item moves to the end of the maps") << Op([](Catalogue& c) {
            c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Acqua naturale"), 1.1,
                QStringLiteral("22%"), std::nullopt);
        }) << "itemPrices"
                                                                   << R"("Cheeseburger":5.0,"Acqua naturale":1.1})";
        // The renamed category is sorted by its new name: Aperitivo comes before Bevande, where
        // Snack would have been last.
        QTest::newRow("category rename re-sorts") << Op([](Catalogue& c) {
            QCOMPARE(
                c.modifyCategory(QStringLiteral("Snack"), QStringLiteral("Aperitivo")), Catalogue::EditResult::Done);
        }) << "categories"
                                                  << R"(["Cerca","Aperitivo","Bevande","Dolci","Panini"])";
        // The expected text is the complete map, with the prices of Acqua, Coca Cola and the
        // orange juice gone along with their category.
        QTest::newRow("remove category drops its items")
            << Op([](Catalogue& c) { c.removeCategory(QStringLiteral("Bevande")); }) << "itemPrices"
            << R"({"Patatine":1.5,"Popcorn":2.0,"Noccioline":1.2,"Torta":3.0,"Gelato":2.5,"Biscotti":1.8,)"
               R"("Panino al prosciutto":4.5,"Panino vegetariano":4.0,"Cheeseburger":5.0})";
        // The stock entry outlives the item, unlike its price. The rename row above depends on
        // this leftover.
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
            Catalogue c{m_root->prefs()};
            c.initializeData();
            op(c);
            // A failed check inside op returns from that function only, so the test has to ask
            // whether it failed before going on.
            if (QTest::currentTestFailed())
                return;
            before = stored(key);
            if (expected.startsWith(QLatin1Char('{')) || expected.startsWith(QLatin1Char('[')))
                QCOMPARE(before.left(expected.size()), expected);
            else
                QVERIFY2(before.endsWith(expected), qPrintable(before));
            // Taken before the block ends, since the first catalogue is gone by the time the
            // second one is loaded.
            categoryNames = c.categoryNames();
        }
        // A restart reads back the same maps and would write the same text
        // (item lists come back sorted, so only their order of keys is kept).
        Catalogue reloaded{m_root->prefs()};
        reloaded.initializeData();
        QCOMPARE(reloaded.categoryNames(), categoryNames);
        QVERIFY(reloaded.saveData());
        if (key != QLatin1String("categoryItems"))
            QCOMPARE(stored(key), before);
    }

    // A save writes only what changed, growing the saved texts where it can;
    // whatever the edits, every stored text is what encoding the maps afresh
    // gives, also after a load of a text in another layout.
    void savedTextsMatchAFullRewrite()
    {
        // The quotes and the line break must be escaped in JSON, and the accented letter is
        // outside ASCII, so a text grown by simply appending the raw name would differ from a
        // fresh encoding.
        const QString drink = QStringLiteral("Caff\u00e8 \"doppio\"\n");
        // The steps run one after another on the same catalogue and build on each other:
        // "modified" needs the Aranciata of the first step. A step moved or taken out can change
        // what later ones do.
        const QList<std::pair<const char*, Op>> steps = {
            {"new items",
                [](Catalogue& c) {
                    c.addNewItem(
                        QStringLiteral("Bevande"), QStringLiteral("Aranciata"), 1.5, QStringLiteral("10%"), 42);
                    c.addNewItem(
                        QStringLiteral("Snack"), QStringLiteral("Taralli"), std::nullopt, QStringLiteral("4%"), 7);
                }},
            {"name to escape",
                [&drink](Catalogue& c) {
                    c.addNewItem(
                        QStringLiteral("Bevande"), drink, 1.2, QStringLiteral("N2 Non soggette"), std::nullopt);
                }},
            {"a name already listed elsewhere",
                [](Catalogue& c) {
                    // Acqua is already listed under Bevande. The maps are keyed by name, so the
                    // new price and code replace the value of an existing key, and adding text at
                    // the end would store the key twice.
                    c.addNewItem(QStringLiteral("Dolci"), QStringLiteral("Acqua"), 0.9, QStringLiteral("22%"), 99);
                }},
            {"removed and added again",
                [](Catalogue& c) {
                    // Removing and adding again changes keys that are already in the text, then
                    // adds one, so a text kept from before the removal must not be extended.
                    c.removeItem(QStringLiteral("Snack"), QStringLiteral("Popcorn"));
                    c.addNewItem(QStringLiteral("Snack"), QStringLiteral("Popcorn"), 2.2, QStringLiteral("22%"), 5);
                }},
            {"modified, then a new one",
                [](Catalogue& c) {
                    c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Aranciata"),
                        QStringLiteral("Aranciata amara"), 1.6, QStringLiteral("10%"), 43);
                    c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Gassosa"), 1.4, QStringLiteral("22%"), 44);
                }},
            {"categories",
                [](Catalogue& c) {
                    c.addNewCategory(QStringLiteral("Vini"));
                    c.addNewItem(QStringLiteral("Vini"), QStringLiteral("Rosso"), 5.0, QStringLiteral("22%"), 45);
                    c.modifyCategory(QStringLiteral("Snack"), QStringLiteral("Aperitivo"));
                    c.addNewItem(QStringLiteral("Aperitivo"), QStringLiteral("Olive"), 2.0, QStringLiteral("22%"), 46);
                }},
        };
        Catalogue c{m_root->prefs()};
        c.initializeData();
        // The expected text comes from encoding the catalogue's current maps from scratch, so any
        // difference means that the text kept up to date by the edits has gone wrong. The step's
        // name is shown as the message where the check can carry one.
        const auto checkAll = [this, &c](const char* step) {
            QCOMPARE(stored(QStringLiteral("categoryItems")), CatalogueJson::writeStringLists(c.categoryItems()));
            QVERIFY2(stored(QStringLiteral("itemPrices")) == CatalogueJson::writePrices(c.itemPrices()), step);
            QVERIFY2(stored(QStringLiteral("VATCodes")) == CatalogueJson::writeStrings(c.vatCodes()), step);
            QVERIFY2(stored(QStringLiteral("barCodes")) == CatalogueJson::writeIntegers(c.barCodes()), step);
        };
        for (const auto& [step, op] : steps) {
            op(c);
            checkAll(step);
            if (QTest::currentTestFailed())
                return;
        }
        // Stored in another layout (spaces, written by hand): loaded as it
        // is, the next save writes the whole text in our own.
        prefs().setString(QStringLiteral("itemPrices"), QStringLiteral("{ \"Acqua\" : 1 }"));
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral("{ }"));
        Catalogue reloaded{m_root->prefs()};
        reloaded.initializeData();
        reloaded.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Spuma"), 1.0, QStringLiteral("22%"), 47);
        // Only the two items that were stored or added have prices: the gaps left by the shortened
        // text are not filled from the defaults. The loaded 1 is written as 1.0.
        QCOMPARE(stored(QStringLiteral("itemPrices")), QStringLiteral(R"({"Acqua":1.0,"Spuma":1.0})"));
        QCOMPARE(stored(QStringLiteral("barCodes")), QStringLiteral(R"({"Spuma":47})"));
    }

    void noPriceSurvivesRestart()
    {
        {
            Catalogue c{m_root->prefs()};
            c.initializeData();
            c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Chinotto"), std::nullopt, QStringLiteral("22%"),
                std::nullopt);
        }
        Catalogue c{m_root->prefs()};
        c.initializeData();
        // Asked first because value() returns nullopt for a missing key as well, so the next line
        // alone could not tell "no price" from "not in the map".
        QVERIFY(c.itemPrices().contains(QStringLiteral("Chinotto")));
        QCOMPARE(c.itemPrices().value(QStringLiteral("Chinotto")), std::nullopt);
        QVERIFY(!c.priceOf(QStringLiteral("Chinotto")).isValid());
        QCOMPARE(c.barCodes().value(QStringLiteral("Chinotto")), 0);
        // A missing barcode is stored as 0, so looking up 0 finds this item, whereas the default
        // catalogue has no match for it.
        QCOMPARE(c.itemForBarcode(0), std::optional<QString>(QStringLiteral("Chinotto")));
    }

    // Refused changes leave every stored key as it was.
    void refusedChangesKeepTheCatalogue_data()
    {
        QTest::addColumn<Op>("op");
        // The item exists but has no price entry, and that alone makes modifyItem leave it as it
        // is.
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
        // "Cerca" stands in the category list but has no item list of its own, so the check for a
        // taken name must look at more than the keys of categoryItems.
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
        Catalogue c{m_root->prefs()};
        c.initializeData();
        // Three things are recorded before the refused change: the stored texts, the maps in
        // memory and the revision number. A refusal that touched any of them, even by raising the
        // revision, would fail.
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

    // The check for a taken name must leave out the item itself, or changing only a price, VAT
    // code or barcode would be refused.
    void renameToSameNameIsAllowed()
    {
        Catalogue c{m_root->prefs()};
        c.initializeData();
        QCOMPARE(c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Acqua"), QStringLiteral("Acqua"), 0.8,
                     QStringLiteral("10%"), 5),
            Catalogue::EditResult::Done);
        QCOMPARE(c.itemPrices().value(QStringLiteral("Acqua")), std::optional<double>(0.8));
        QCOMPARE(c.itemForBarcode(5), std::optional<QString>(QStringLiteral("Acqua")));
    }

    // One key damaged in the real file (sqlite3 edits, or a byte flipped in
    // the file itself): only that key starts empty, its raw row is kept under
    // a backup key, the shop is told, and no other key is ever rewritten with
    // defaults, not even by the next edit.
    void damagedKeyIsSetAside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("edit"); // SQL, or "flip" for a byte edit of the file
        // What the key holds right after the start. For most rows it is an empty map, which must
        // be stored and not merely held in memory.
        QTest::addColumn<QString>("startsAs");
        QTest::newRow("itemPrices as an array") << "itemPrices"
                                                << "UPDATE prefs SET value = '[12.0,8.0]' WHERE key = 'itemPrices'"
                                                << "{}";
        QTest::newRow("flipped byte in stockList") << "stockList"
                                                   << "flip"
                                                   << "{}";
        QTest::newRow("VATCodes cut short")
            << "VATCodes"
            << "UPDATE prefs SET value = substr(value, 1, length(value) - 1) WHERE key = 'VATCodes'"
            << "{}";
        // Only the type column is changed, so the text itself stays sound and must be found intact
        // in the backup.
        QTest::newRow("barCodes typed as a list, unreadable")
            << "barCodes"
            << "UPDATE prefs SET type = 'stringList' WHERE key = 'barCodes'"
            << "{}";
        // The category list does not start empty: it comes back with Vini, which the intact
        // categoryItems still holds.
        QTest::newRow("categories typed int") << "categories"
                                              << "UPDATE prefs SET type = 'int', value = '7' WHERE key = 'categories'"
                                              << R"(["Cerca","Vini"])";
        QTest::newRow("categoryItems not lists")
            << "categoryItems"
            << R"(UPDATE prefs SET value = '{"Vini":"Rosso"}' WHERE key = 'categoryItems')"
            << "{}";
    }
    void damagedKeyIsSetAside()
    {
        QFETCH(QString, key);
        QFETCH(QString, edit);
        QFETCH(QString, startsAs);
        storeShopCatalogue();
        const QString file = PreferenceStore::defaultPath();
        if (edit == QLatin1String("flip")) {
            // The text lies once in the file (the store is closed, its log
            // folded in): ':' becomes ';'.
            const QByteArray bytes = DamageTools::readBytes(file);
            const qsizetype at = bytes.indexOf(R"({"Rosso":4})");
            // Makes sure that the text is found exactly once, since a flip in a second copy or an
            // old page would leave the live value sound.
            QVERIFY(at > 0 && bytes.indexOf(R"({"Rosso":4})", at + 1) < 0);
            // Counting from the brace, offset 8 is the colon after "Rosso". Its code 0x3a with the
            // lowest bit flipped is 0x3b, a semicolon.
            QVERIFY(DamageTools::flipByte(file, at + 8, 0x01));
        } else {
            QCOMPARE(DamageTools::sqlite(file, edit), QString());
        }
        // The damaged key is taken out here, and again below together with its backup, so that the
        // two maps hold only the untouched rows and can be compared in one go.
        auto before = DamageTools::prefRows(file);
        const QString taken = before.take(key);
        // A row reads "type|value". Only the value is kept, because the backup is stored as a
        // string whatever the type was: "int|7" must come back as "string|7".
        const QString raw = taken.mid(taken.indexOf(QLatin1Char('|')) + 1);

        Catalogue c{m_root->prefs()};
        c.initializeData();
        auto after = DamageTools::prefRows(file);
        QCOMPARE(after.take(key), QStringLiteral("string|") + startsAs);
        QStringList backups;
        for (const QString& k : after.keys())
            if (k.startsWith(key + QStringLiteral("_backup_")))
                backups << k;
        // One backup and no more, with a time in its key so that a later one would not replace it.
        QCOMPARE(backups.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("_backup_\\d{8}-\\d{6}$")).match(backups.first()).hasMatch());
        QCOMPARE(after.take(backups.first()), QStringLiteral("string|") + raw);
        QCOMPARE(after, before); // every intact key is intact
        // The notice has to name the backup key, which tells the shop where the old text went.
        QVERIFY2(c.notice().contains(backups.first()), qPrintable(c.notice()));
        QVERIFY(readTextFile(errorLogPath()).contains(key));

        // The next edit writes the shop's items, never the defaults.
        c.addNewItem(QStringLiteral("Vini"), QStringLiteral("Rosato"), 9.0, QStringLiteral("22%"), 3);
        // (With "categoryItems" emptied there is no "Vini" to add to.)
        QCOMPARE(c.containsItem(QStringLiteral("Rosato")), key != QLatin1String("categoryItems"));
        m_root->prefs().settleLazyWrites(); // the helper's commit, before another reader looks
        const auto edited = DamageTools::prefRows(file);
        // Adding Rosato changes the items, prices, VAT codes and barcodes but not the stock or the
        // category list, so those two must still equal their old rows unless they are the damaged
        // key.
        for (const QString& k : Catalogue::storageKeys()) {
            QVERIFY2(!edited.value(k).contains(QLatin1String("Acqua")), qPrintable(k));
            if (k != key && (k == QLatin1String("stockList") || k == QLatin1String("categories")))
                QCOMPARE(edited.value(k), before.value(k));
        }
        if (key != QLatin1String("categoryItems"))
            QVERIFY(edited.value(QStringLiteral("categoryItems"))
                        .contains(QLatin1String(R"(["Bianco","Rosato","Rosso"])")));
        QCOMPARE(edited.value(QStringLiteral("daily_total")), before.value(QStringLiteral("daily_total")));

        // A later start finds a sound catalogue: nothing more to report.
        Catalogue again{m_root->prefs()};
        again.initializeData();
        QCOMPARE(again.notice(), QString());
        QVERIFY(again.categoryItems() == c.categoryItems());
        QVERIFY(again.itemPrices() == c.itemPrices());
        QVERIFY(again.stockList() == c.stockList());
    }

    // Texts of the wrong shape are damage too: the key starts empty and its
    // text is kept under the backup key.
    void malformedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("price neither number nor null") << "itemPrices"
                                                       << R"({"Acqua":"1.0"})";
        // JSON null is refused although the quoted "null" is the normal form for an item without a
        // price.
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
        // The closing brace is missing, as in a text that was cut off.
        QTest::newRow("broken JSON") << "VATCodes"
                                     << R"({"Acqua":"22%")";
    }

    void malformedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Without this the empty root would count as a first run and get the defaults.
        prefs().setBool(QStringLiteral("firstRun"), false);
        prefs().setString(key, text);
        Catalogue c{m_root->prefs()};
        c.initializeData();
        QStringList backups;
        for (const QString& k : prefs().keys())
            if (k.startsWith(key + QStringLiteral("_backup_")))
                backups << k;
        QCOMPARE(backups.size(), 1);
        QCOMPARE(stored(backups.first()), text);
        // Compared as "not the bad text" and not with an empty map, because what a key starts as
        // depends on the key.
        QVERIFY(stored(key) != text);
        QVERIFY(readTextFile(errorLogPath()).contains(key));
        QVERIFY(!c.notice().isEmpty());
    }

    // A damaged "firstRun" flag beside a stored catalogue is not a first run.
    void damagedFirstRunFlagKeepsTheCatalogue()
    {
        storeShopCatalogue();
        const QString file = PreferenceStore::defaultPath();
        QCOMPARE(DamageTools::sqlite(file, QStringLiteral("UPDATE prefs SET value = 'TRUE' WHERE key = 'firstRun'")),
            QString());
        // Read after the edit, so the final comparison also requires that the unreadable flag
        // itself is left as it is.
        const auto before = DamageTools::prefRows(file);
        Catalogue c{m_root->prefs()};
        c.initializeData();
        QCOMPARE(c.itemsOf(QStringLiteral("Vini")), QStringList({QStringLiteral("Bianco"), QStringLiteral("Rosso")}));
        QVERIFY(!c.containsItem(QStringLiteral("Acqua")));
        QCOMPARE(DamageTools::prefRows(file), before);
    }

    // The disk fills up (a real 512 KiB tmpfs, filled to the last byte): the
    // failed save is reported and the maps go back to what is stored, which
    // is what a restart shows.
    void diskFullShowsWhatIsStored()
    {
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("prefs.sqlite"));
        {
            // The store is declared before the catalogue that refers to it, so the catalogue is
            // destroyed first.
            PreferenceStore store(file);
            Catalogue c(store);
            c.initializeData();
            // Saved while there is still room: this 3 is the value that the refused change further
            // down must fall back to.
            c.updateStock(QStringLiteral("Acqua"), 3);

            QVERIFY(disk.fill());

            // Sorted before comparing, because item lists read back from the store come sorted and
            // may differ in order from those first shown.
            const auto sortedItems = [&c] {
                QStringList all = c.allItems();
                all.sort();
                return all;
            };
            const QStringList items = sortedItems();
            const auto prices = c.itemPrices();
            const QStringList categories = c.categories();
            QSignalSpy changed(&c, &Catalogue::changed);

            // The commit fails on the store's helper thread; the catalogue hears of it on the event loop.
            c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Chinotto"), 2.0, QStringLiteral("22%"), 123);
            // Waits with the event loop running. A plain check would come too early, since the new
            // item is shown first and taken back only when the failure arrives.
            QTRY_VERIFY(!c.containsItem(QStringLiteral("Chinotto")));
            QCOMPARE(sortedItems(), items);
            QVERIFY(c.itemPrices() == prices);
            QVERIFY(!c.itemForBarcode(123));
            QVERIFY2(
                c.notice().contains(QLatin1String("Salvataggio del catalogo non riuscito")), qPrintable(c.notice()));
            QVERIFY(changed.count() >= 2); // shown, then taken back
            // Cleared after each failure, so that the next check cannot pass on an old notice.
            c.clearNotice();

            c.addNewCategory(QStringLiteral("Vini"));
            QTRY_COMPARE(c.categories(), categories);
            QVERIFY(!c.notice().isEmpty());
            c.clearNotice();

            c.updateStock(QStringLiteral("Acqua"), 5);
            // Checked at once, without waiting: unlike the two edits above, a failed stock change
            // has already been undone when updateStock returns.
            QCOMPARE(c.stockOf(QStringLiteral("Acqua")), 3);
            QVERIFY(!c.notice().isEmpty());

            // Space again: what the catalogue shows is exactly what a restart reads.
            QVERIFY(disk.free());
            // A second store on the same file, opened while the first is still in use, so it sees
            // what is really stored and not what c has in memory.
            PreferenceStore reopened(file);
            Catalogue restarted(reopened);
            restarted.initializeData();
            QCOMPARE(restarted.categories(), c.categories());
            QVERIFY(restarted.categoryItems() == c.categoryItems());
            QVERIFY(restarted.itemPrices() == c.itemPrices());
            QVERIFY(restarted.barCodes() == c.barCodes());
            QVERIFY(restarted.stockList() == c.stockList());

            // And the next change is saved normally.
            c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Chinotto"), 2.0, QStringLiteral("22%"), 123);
            QVERIFY(c.containsItem(QStringLiteral("Chinotto")));
        }
        // The item showing in the catalogue does not prove that it was saved, as the commit comes
        // later. Opening the file again after the first store has closed does.
        PreferenceStore store(file);
        QVERIFY(store.getString(QStringLiteral("categoryItems"))->contains(QLatin1String("Chinotto")));
    }

    void textsRoundTrip()
    {
        // Holds the characters that JSON escapes (quote, backslash, line break, tab), a curved
        // apostrophe, and an emoji that takes two UTF-16 units in a QString.
        const QString odd = QStringLiteral("T\u00e8 \"speciale\"\\\n\t\u2019\U0001F600");
        {
            Catalogue c{m_root->prefs()};
            c.initializeData();
            c.addNewCategory(odd);
            // 0.1 + 0.2 needs 17 digits to read back as the same double. The barcode is 2^53 + 1,
            // which a double cannot hold, so it survives only if it is read as an integer all the
            // way.
            c.addNewItem(odd, odd, 0.1 + 0.2, QStringLiteral("7.65%"), 9'007'199'254'740'993LL);
            c.addNewItem(odd, QStringLiteral("Grande"), 1e21, QStringLiteral("22%"), -1);
        }
        Catalogue c{m_root->prefs()};
        c.initializeData();
        // Sorted on loading: "Grande" comes before the name starting with T, although it was added
        // second.
        QCOMPARE(c.itemsOf(odd), QStringList({QStringLiteral("Grande"), odd}));
        QCOMPARE(c.itemPrices().value(odd), std::optional<double>(0.1 + 0.2));
        QCOMPARE(c.itemPrices().value(QStringLiteral("Grande")), std::optional<double>(1e21));
        QCOMPARE(c.barCodes().value(odd), 9'007'199'254'740'993LL);
        QCOMPARE(c.vatCodeOf(odd).toString(), QStringLiteral("7.65%"));
    }

    void readsValidJsonOfAnyLayout()
    {
        // Mixes line breaks, tabs, an escaped accented letter, an escaped quote and an exponent;
        // -1.5e1 has to be read as -15.
        const auto prices = CatalogueJson::readPrices(QStringLiteral("itemPrices"),
            QStringLiteral(" {\n \"A\" : 2 ,\t\"B\\u00e8\\\"\" : -1.5e1, \"C\":\"null\" } "));
        QCOMPARE(prices.keys(), QStringList({QStringLiteral("A"), QStringLiteral("B\u00e8\""), QStringLiteral("C")}));
        QCOMPARE(prices.value(QStringLiteral("A")), std::optional<double>(2.0));
        QCOMPARE(prices.value(QStringLiteral("B\u00e8\"")), std::optional<double>(-15.0));
        // The fallback of 1.0 tells the cases apart: a missing key would return 1.0, while nullopt
        // means the key is there without a price.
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
        // Whole numbers keep one decimal, so a price still looks like a price in the stored text
        // and not like an integer.
        QTest::newRow("whole") << 1.0 << "1.0";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("tenths") << 1.2 << "1.2";
        QTest::newRow("ten") << 10.0 << "10.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The digits are as many as are needed to read back the same double, even where the number
        // is meant to be 0.3.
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
        Catalogue c{m_root->prefs()};
        c.initializeData();
        QCOMPARE(c.searchItems(QStringLiteral("COLA")), QStringList{QStringLiteral("Coca Cola")});
        // An empty search returns the whole catalogue, all 13 items, including Personalizzato,
        // which has no price.
        QCOMPARE(c.searchItems(QString()).size(), 13);
        c.modifyItem(QStringLiteral("Bevande"), QStringLiteral("Coca Cola"), QStringLiteral("Cola Zero"), 2.0,
            QStringLiteral("22%"), 555);
        QCOMPARE(c.searchItems(QStringLiteral("cola")), QStringList{QStringLiteral("Cola Zero")});
        // Spaces around the digits are ignored. Text that is not a number gives an empty name
        // instead of an error.
        QCOMPARE(c.itemForBarcodeText(QStringLiteral(" 555 ")), QStringLiteral("Cola Zero"));
        QCOMPARE(c.itemForBarcodeText(QStringLiteral("abc")), QString());
    }

    // A search typed, corrected and replaced letter by letter finds what a
    // search of the whole catalogue finds at every step, also after the
    // catalogue changes in between.
    void searchWhileTyping()
    {
        Catalogue c{m_root->prefs()};
        c.initializeData();
        // Filters the full item list afresh for each query, keeping its order, so it cannot be
        // misled by the result of an earlier search.
        const auto reference = [&c](const QString& query) {
            QStringList found;
            for (const QString& item : c.allItems())
                if (item.toLower().contains(query.toLower()))
                    found.append(item);
            return found;
        };
        // The order matters. The queries grow, shrink, change their last letter, switch case and
        // become empty, so a result narrowed from the previous one would be wrong at several
        // points, such as going from "coc" back to "co" or from "xyz" to "xy".
        const QStringList typed{QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("coc"), QStringLiteral("co"),
            QStringLiteral("col"), QStringLiteral("COLA"), QStringLiteral(""), QStringLiteral("a"),
            QStringLiteral("ca"), QStringLiteral("a"), QStringLiteral("acqua"), QStringLiteral("b"),
            QStringLiteral("xyz"), QStringLiteral("xy"), QStringLiteral("")};
        for (const QString& query : typed)
            QCOMPARE(c.searchItems(query), reference(query));
        QCOMPARE(c.searchItems(QStringLiteral("col")).size(), 1);
        // Added right after a search for "col". A result remembered from before the change would
        // miss Cola Light, which both "col" and "cola" must now find beside Coca Cola.
        c.addNewItem(QStringLiteral("Bevande"), QStringLiteral("Cola Light"), 2.0, QStringLiteral("22%"), 777);
        for (const QString& query : {QStringLiteral("cola"), QStringLiteral("col"), QStringLiteral("c")})
            QCOMPARE(c.searchItems(query), reference(query));
        QCOMPARE(c.searchItems(QStringLiteral("cola")).size(), 2);
    }

private:
    // Owns the data folder and the store that the catalogues refer to. The catalogues are local to
    // the slots, so they are gone before cleanup deletes it.
    std::unique_ptr<TestDataRoot> m_root;
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
