/*
 * Drives the catalogue form's view-model as the screen would, by choosing entries, setting
 * properties and pressing its buttons, then looks at the catalogue, the form and the list rows.
 * Each test gets its own data root and a catalogue filled with the default items, whose names and
 * categories many checks rely on. A refused entry must leave the catalogue alone and the form as
 * typed, while an accepted one empties the form. The full-disk test builds a separate store and
 * catalogue, because there the write fails only after the button press has returned.
 */
#include "catalogue/articoli_menu_view_model.h"
#include "catalogue/catalogue.h"
#include "storage/preference_store.h"
#include "support/small_disk.h"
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
        // The order is fixed: the catalogue works on the root's preferences, and initializeData
        // puts in the default items before a test adds its own.
        m_root = std::make_unique<TestDataRoot>();
        m_catalogue = std::make_unique<Catalogue>(m_root->prefs());
        m_catalogue->initializeData();
    }
    void cleanup()
    {
        // The catalogue goes first, because it uses the preferences that the root owns.
        m_catalogue.reset();
        m_root.reset();
    }

    // A stored code outside the offered list stays chosen, unseen, and is
    // passed on unchanged.
    void hiddenVatCodeIsKept()
    {
        // N3 reaches the catalogue directly, since the form does not offer it.
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Vino"), 8.0, QStringLiteral("N3"), 5);
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        vm.chooseEditCategory(QStringLiteral("Bevande"));
        // Choosing an item loads its stored values into the form, and the VAT code must come along
        // even when the list of choices lacks it.
        vm.chooseEditItem(QStringLiteral("Vino"));
        QCOMPARE(vm.editVatCode(), QStringLiteral("N3"));
        QVERIFY(!vm.vatCodes().contains(vm.editVatCode()));
        // Set by name, as a QML binding would do. A misspelt name would not stop the test:
        // setProperty only creates a dynamic property and returns false.
        vm.setProperty("priceText", QStringLiteral("9"));
        vm.modifyItemPressed();
        QCOMPARE(m_catalogue->vatCodeOf(QStringLiteral("Vino")).toString(), QStringLiteral("N3"));
        QCOMPARE(m_catalogue->itemPrices().value(QStringLiteral("Vino")), std::optional<double>(9.0));
        // A successful change empties the form, so the hidden code cannot slip into the next item.
        QCOMPARE(vm.editVatCode(), QString());
    }

    // An invalid QVariant stands for "does not parse". The two parsers are judged on the same
    // text: "2.50" is a price but not an integer, while " 3 " is both.
    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("integer");
        QTest::newRow("point") << "2.50" << QVariant(2.5) << QVariant();
        QTest::newRow("comma") << "2,50" << QVariant(2.5) << QVariant();
        // One comma counts as the decimal point, but there is no grouping of thousands: a comma
        // beside a point, or a second comma, is refused, not guessed at.
        QTest::newRow("comma and point") << "1.000,50" << QVariant() << QVariant();
        QTest::newRow("two commas") << "1,0,5" << QVariant() << QVariant();
        QTest::newRow("blanks") << " 3 " << QVariant(3.0) << QVariant(qint64(3));
        // The sign passes both parsers, so neither of them rules out negative values.
        QTest::newRow("negative") << "-4" << QVariant(-4.0) << QVariant(qint64(-4));
        QTest::newRow("letters") << "abc" << QVariant() << QVariant();
        // Too large for a double: it would become infinite, and the price parser must refuse it.
        QTest::newRow("not finite") << "1e999" << QVariant() << QVariant();
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, price);
        QFETCH(QVariant, integer);
        const auto p = ArticoliMenuViewModel::parsePrice(text);
        // First whether there is a value at all, then the value; reading an empty optional would
        // be undefined.
        QCOMPARE(p.has_value(), price.isValid());
        if (p)
            QCOMPARE(*p, price.toDouble());
        const auto i = ArticoliMenuViewModel::parseInteger(text);
        QCOMPARE(i.has_value(), integer.isValid());
        if (i)
            QCOMPARE(*i, integer.toLongLong());
    }

    // What "Aggiungi Articolo" does with the price and barcode fields: an
    // empty price is no price, a price that does not parse and a barcode
    // that another item holds are refused with a message and add nothing.
    void addItemFields_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("barcode");
        // An empty message means that the item must be accepted; storedPrice is then what the
        // catalogue must hold, and an invalid one means no price.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariant>("storedPrice");
        QTest::newRow("decimal comma") << "1,20"
                                       << ""
                                       << "" << QVariant(1.2);
        QTest::newRow("point") << "1.20"
                               << "77"
                               << "" << QVariant(1.2);
        // Accepted without a price, unlike "1,2a": leaving the field blank is a choice, unreadable
        // text is a mistake.
        QTest::newRow("empty price") << ""
                                     << ""
                                     << "" << QVariant();
        QTest::newRow("letters") << "1,2a"
                                 << ""
                                 << "Prezzo non valido" << QVariant();
        QTest::newRow("not finite") << "1e999"
                                    << ""
                                    << "Prezzo non valido" << QVariant();
        // The price is good here, so the refusal can only come from the barcode that Vino already
        // has.
        QTest::newRow("barcode taken") << "2"
                                       << "4242"
                                       << "Codice a barre già usato da \"Vino\"." << QVariant();
    }

    void addItemFields()
    {
        QFETCH(QString, price);
        QFETCH(QString, barcode);
        QFETCH(QString, message);
        QFETCH(QVariant, storedPrice);
        // Gives the barcode 4242 an owner before the form tries to use it.
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Vino"), 8.0, QStringLiteral("22%"), 4242);
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        QSignalSpy messages(&vm, &ArticoliMenuViewModel::message);
        vm.setProperty("addCategory", QStringLiteral("Bevande"));
        vm.setProperty("itemNameText", QStringLiteral("Chinotto"));
        vm.setProperty("priceText", price);
        vm.setProperty("barcodeText", barcode);
        vm.addItemPressed();
        const QString item = QStringLiteral("Chinotto");
        if (!message.isEmpty()) {
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.at(0).at(0).toString(), message);
            QVERIFY(!m_catalogue->containsItem(item));
            // The refused text stays in its field.
            QCOMPARE(vm.property("priceText").toString(), price); // kept for correction
            QCOMPARE(m_catalogue->itemForBarcode(4242), std::optional<QString>(QStringLiteral("Vino")));
            return;
        }
        // An accepted item is reported by no message, so the catalogue itself must be asked.
        QCOMPARE(messages.count(), 0);
        QVERIFY(m_catalogue->containsItem(item));
        // value() gives an empty optional both for an unknown item and for one without a price;
        // containsItem above has already ruled out the first.
        const auto stored = m_catalogue->itemPrices().value(item);
        QCOMPARE(stored.has_value(), storedPrice.isValid());
        if (stored)
            QCOMPARE(*stored, storedPrice.toDouble());
    }

    // "Modifica" may keep the item's own barcode, but not take another's.
    void modifyItemBarcode()
    {
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Vino"), 8.0, QStringLiteral("22%"), 4242);
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Birra"), 3.0, QStringLiteral("22%"), 5151);
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        QSignalSpy messages(&vm, &ArticoliMenuViewModel::message);
        vm.chooseEditCategory(QStringLiteral("Bevande"));
        vm.chooseEditItem(QStringLiteral("Birra"));
        // Only the price is changed, so the item goes back with the barcode the form holds for it,
        // and that must not count as taken.
        vm.setProperty("priceText", QStringLiteral("3,50"));
        vm.modifyItemPressed();
        QCOMPARE(messages.count(), 0);
        QCOMPARE(m_catalogue->itemPrices().value(QStringLiteral("Birra")), std::optional<double>(3.5));

        // Chosen anew, because the successful change has emptied the form.
        vm.chooseEditCategory(QStringLiteral("Bevande"));
        vm.chooseEditItem(QStringLiteral("Birra"));
        vm.setProperty("barcodeText", QStringLiteral("4242"));
        vm.modifyItemPressed();
        // Still a single message in all: the first change sent none, and the second was refused
        // once.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Codice a barre già usato da \"Vino\"."));
        // Both codes must keep their owners: Birra neither loses 5151 nor takes 4242 from Vino.
        QCOMPARE(m_catalogue->itemForBarcode(5151), std::optional<QString>(QStringLiteral("Birra")));
        QCOMPARE(m_catalogue->itemForBarcode(4242), std::optional<QString>(QStringLiteral("Vino")));
    }

    // Stored data may already hold a barcode twice: "Lista" marks both rows.
    void listMarksDuplicateBarcodes()
    {
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Vino"), 8.0, QStringLiteral("22%"), 4242);
        // addNewItem itself accepts a barcode already in use; the refusal belongs to the form's
        // view-model. That is how the test can produce the duplicate.
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Birra"), 3.0, QStringLiteral("22%"), 4242);
        m_catalogue->addNewItem(QStringLiteral("Bevande"), QStringLiteral("Gassosa"), 1.0, QStringLiteral("22%"), 6161);
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        QStringList marked;
        auto* list = vm.listModel();
        // The rows include the group headers as well as the items, so the loop reads a role on
        // each row and does not rely on positions.
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->data(list->index(row), CatalogueListModel::DuplicateBarcodeRole).toBool())
                marked << list->data(list->index(row), CatalogueListModel::NameRole).toString();
        QVERIFY(marked.contains(QStringLiteral("Birra")));
        QVERIFY(marked.contains(QStringLiteral("Vino")));
        // The only item with 6161, so the mark must depend on the code being shared and not on its
        // being present.
        QVERIFY(!marked.contains(QStringLiteral("Gassosa")));
        // The default catalogue's items share two codes: all of them are marked.
        QVERIFY(marked.contains(QStringLiteral("Acqua")) && marked.contains(QStringLiteral("Coca Cola")));
        QVERIFY(!marked.contains(QStringLiteral("Personalizzato")));
    }

    // Searching 0 finds the last item stored without a barcode; a code that
    // no item has shows everything.
    void barcodeFilter()
    {
        // Two items without a barcode, so that "the last one" can be told from the first: Mandorle
        // was added after Arachidi.
        m_catalogue->addNewItem(QStringLiteral("Snack"), QStringLiteral("Arachidi"), 1.0, QStringLiteral("22%"), {});
        m_catalogue->addNewItem(QStringLiteral("Snack"), QStringLiteral("Mandorle"), 1.0, QStringLiteral("22%"), {});
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        // Counted after the two additions and before any search, as the size of the unfiltered
        // list.
        const int all = vm.listModel()->rowCount();
        vm.setSearchText(QStringLiteral("0"));
        // The filter becomes the name of the item found, not the digits typed.
        QCOMPARE(vm.filter(), QStringLiteral("Mandorle"));
        QCOMPARE(vm.listModel()->rowCount(), 2); // the group header and the item
        vm.setSearchText(QStringLiteral("9999"));
        // No match leaves the filter empty, and an empty filter lets every row through.
        QCOMPARE(vm.filter(), QString());
        QCOMPARE(vm.listModel()->rowCount(), all);
    }

    // A stock change redraws rows in place instead of resetting the list.
    void stockChangeKeepsTheRows()
    {
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        // The spies are attached after setCatalogue, so filling the list for the first time is not
        // counted.
        QSignalSpy reset(vm.listModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(vm.listModel(), &QAbstractItemModel::dataChanged);
        // An empty quantity is accepted as a change, and the stock ends at 1. The "0" tried below
        // is refused and leaves it there.
        QVERIFY(vm.changeStock(QStringLiteral("Acqua"), QString(), 1));
        // A reset would make the view rebuild its rows and lose its place, so the change must
        // arrive as a single dataChanged.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!vm.changeStock(QStringLiteral("Acqua"), QStringLiteral("0"), 1));
        QCOMPARE(m_catalogue->stockOf(QStringLiteral("Acqua")), 1);
    }

    // The confirmation names what goes; nothing is asked (or removed)
    // without a choice.
    void removalQuestions_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("item");
        // An empty question means that there is nothing to confirm, because no category or no item
        // is chosen.
        QTest::addColumn<QString>("categoryQuestion");
        QTest::addColumn<QString>("itemQuestion");
        QTest::newRow("nothing chosen") << ""
                                        << ""
                                        << ""
                                        << "";
        // Only the stocked item is named, with its quantity, though the count covers all four.
        QTest::newRow("category of four, one stocked")
            << "Dolci"
            << ""
            << "La categoria Dolci e i suoi 4 articoli saranno eliminati.\nIn giacenza: Torta (3)."
            << "";
        // The two removals are separate: with an item chosen, the category's question is still
        // about the whole category.
        QTest::newRow("item in stock") << "Dolci"
                                       << "Torta"
                                       << "La categoria Dolci e i suoi 4 articoli saranno eliminati.\nIn giacenza: "
                                          "Torta (3)."
                                       << "L'articolo Torta della categoria Dolci sarà eliminato (in giacenza: 3).";
        // Without stock the sentence about it disappears from both questions.
        QTest::newRow("item not stocked") << "Snack"
                                          << "Popcorn"
                                          << "La categoria Snack e i suoi 3 articoli saranno eliminati."
                                          << "L'articolo Popcorn della categoria Snack sarà eliminato.";
        // A single item is named and not counted, which also avoids a plural.
        QTest::newRow("category of one") << "Vini"
                                         << ""
                                         << "La categoria Vini e il suo articolo Rosso saranno eliminati."
                                         << "";
        // With no items the sentence speaks of the category alone.
        QTest::newRow("empty category") << "Vuota"
                                        << ""
                                        << "La categoria Vuota sarà eliminata."
                                        << "";
    }
    void removalQuestions()
    {
        QFETCH(QString, category);
        QFETCH(QString, item);
        QFETCH(QString, categoryQuestion);
        QFETCH(QString, itemQuestion);
        // This stock gives the "(3)" in the expected texts. Vini and Vuota are added for the cases
        // of one item and of none, which then do not depend on the default catalogue.
        m_catalogue->updateStock(QStringLiteral("Torta"), 3);
        m_catalogue->addNewCategory(QStringLiteral("Vini"));
        m_catalogue->addNewItem(QStringLiteral("Vini"), QStringLiteral("Rosso"), 8.0, QStringLiteral("22%"), 0);
        m_catalogue->addNewCategory(QStringLiteral("Vuota"));
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        vm.chooseRemoveCategory(category);
        vm.setProperty("removeItemChoice", item);
        // Only the texts are asked for; no removal is pressed, so building a question must work
        // before anything is decided.
        QCOMPARE(vm.removeCategoryQuestion(), categoryQuestion);
        QCOMPARE(vm.removeItemQuestion(), itemQuestion);
    }

    // Confirmed, the removal reaches the catalogue and the "Lista" rows.
    void confirmedRemovalRefreshesTheList()
    {
        ArticoliMenuViewModel vm;
        vm.setCatalogue(m_catalogue.get());
        // Reads the rows again at every call, so it shows the list as it is at that moment. A
        // header row gives the category's name under the same role, which is why the last checks
        // can look for Dolci.
        const auto names = [&vm] {
            QStringList out;
            for (int i = 0; i < vm.listModel()->rowCount(); ++i)
                out << vm.listModel()->data(vm.listModel()->index(i), CatalogueListModel::NameRole).toString();
            return out;
        };
        // Torta must be listed at first, or its absence later would prove nothing.
        QVERIFY(names().contains(QStringLiteral("Torta")));
        vm.chooseRemoveCategory(QStringLiteral("Dolci"));
        vm.setProperty("removeItemChoice", QStringLiteral("Torta"));
        vm.removeItemPressed();
        QVERIFY(!m_catalogue->containsItem(QStringLiteral("Torta")));
        QVERIFY(!names().contains(QStringLiteral("Torta")));
        QVERIFY(names().contains(QStringLiteral("Gelato")));
        QCOMPARE(vm.property("removeItemChoice").toString(), QString());
        // The category stays chosen after the removal and its remaining items are offered at once:
        // of the four in Dolci, three are left.
        QCOMPARE(vm.removeItems(),
            QStringList({QStringLiteral("Gelato"), QStringLiteral("Biscotti"), QStringLiteral("Personalizzato")}));
        // Removing the category takes its items with it: Gelato, never removed by itself, must go
        // from the list as well.
        vm.chooseRemoveCategory(QStringLiteral("Dolci"));
        vm.removeCategoryPressed();
        QVERIFY(!names().contains(QStringLiteral("Dolci")));
        QVERIFY(!names().contains(QStringLiteral("Gelato")));
        QVERIFY(!vm.categoryNames().contains(QStringLiteral("Dolci")));
    }

    // "Aggiungi" on a full disk: the write fails on the store's helper
    // thread, the catalogue goes back to what is stored and says so, and the
    // form gives back what was typed, for another try once there is room.
    void addOnAFullDiskKeepsWhatWasTyped()
    {
        // The full disk is a real one, small enough to fill. Where it cannot be mounted the test
        // is skipped, not failed.
        SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("prefs.sqlite"));
        // A store of its own on the small disk; the one made in init lies in the usual data root
        // and would never run out of room.
        PreferenceStore store(file);
        Catalogue catalogue(store);
        catalogue.initializeData();
        catalogue.updateStock(QStringLiteral("Acqua"), 3);
        ArticoliMenuViewModel vm;
        vm.setCatalogue(&catalogue);
        // Sorted, because the catalogue read back after the failure may list its items in another
        // order; only the set of names matters here.
        const auto sortedItems = [&catalogue] {
            QStringList all = catalogue.allItems();
            all.sort();
            return all;
        };
        const QStringList before = sortedItems();
        // Filled only after the default catalogue is in place, so that there is a stored state to
        // go back to.
        QVERIFY(disk.fill());

        vm.setProperty("addCategory", QStringLiteral("Bevande"));
        vm.setProperty("itemNameText", QStringLiteral("Ferrarelle"));
        vm.setProperty("priceText", QStringLiteral("0,80"));
        vm.setProperty("barcodeText", QStringLiteral("8001"));
        vm.setProperty("addVatCode", QStringLiteral("10%"));
        vm.addItemPressed();
        // The failure is known only after the press has returned, so the wait keeps the event loop
        // running until the catalogue has dropped the item again.
        QTRY_VERIFY(!catalogue.containsItem(QStringLiteral("Ferrarelle")));
        QVERIFY2(catalogue.notice().contains(QLatin1String("Salvataggio del catalogo non riuscito")),
            qPrintable(catalogue.notice()));
        // The return to the stored state must be exact: no other item is lost or added.
        QCOMPARE(sortedItems(), before);
        // All five fields come back, the chosen category and VAT code included, so that pressing
        // again needs no typing.
        QCOMPARE(vm.property("itemNameText").toString(), QStringLiteral("Ferrarelle"));
        QCOMPARE(vm.property("priceText").toString(), QStringLiteral("0,80"));
        QCOMPARE(vm.property("barcodeText").toString(), QStringLiteral("8001"));
        QCOMPARE(vm.property("addCategory").toString(), QStringLiteral("Bevande"));
        QCOMPARE(vm.property("addVatCode").toString(), QStringLiteral("10%"));

        // With room again the same press adds it, and the form empties.
        QVERIFY(disk.free());
        // Nothing is set in between: this press works with the values the form gave back.
        vm.addItemPressed();
        // The pending writes must be finished before the checks, since until then a failure could
        // still undo the addition.
        store.settleLazyWrites();
        QVERIFY(catalogue.containsItem(QStringLiteral("Ferrarelle")));
        QCOMPARE(vm.property("itemNameText").toString(), QString());
        // A second store opened on the same file reads what reached the disk, not what the first
        // one holds in memory.
        QVERIFY(PreferenceStore(file).getString(QStringLiteral("itemPrices"))->contains(QLatin1String("Ferrarelle")));
    }

private:
    // Declared before the catalogue, so that it is destroyed after it even if cleanup has not run.
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<Catalogue> m_catalogue;
};

QTEST_MAIN(TestArticoliMenuViewModel)
#include "test_articoli_menu_view_model.moc"
