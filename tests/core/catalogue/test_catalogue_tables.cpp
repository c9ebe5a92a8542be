// The catalogue in its tables: each edit and each sale's stock change writes
// the same few rows whatever the size of the catalogue, the keys still read
// byte for byte as writing the whole maps would give, and a file of an
// earlier release is taken into the tables with every text unchanged.
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_json.h"
#include "storage/preference_store.h"
#include "support/damage_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <functional>
#include <memory>

using Op = std::function<void(Catalogue&)>;
Q_DECLARE_METATYPE(Op)

namespace
{
qint64 totalChanges(PreferenceStore& prefs)
{
    QSqlQuery q(prefs.database());
    return q.exec(QStringLiteral("SELECT total_changes()")) && q.next() ? q.value(0).toLongLong() : -1;
}

// Every map's text as writing it whole gives.
QMap<QString, QString> wholeTexts(const Catalogue& c)
{
    return {{QStringLiteral("categories"), CatalogueJson::writeStringList(c.categories())},
        {QStringLiteral("categoryItems"), CatalogueJson::writeStringLists(c.categoryItems())},
        {QStringLiteral("itemPrices"), CatalogueJson::writePrices(c.itemPrices())},
        {QStringLiteral("VATCodes"), CatalogueJson::writeStrings(c.vatCodes())},
        {QStringLiteral("barCodes"), CatalogueJson::writeIntegers(c.barCodes())},
        {QStringLiteral("stockList"), CatalogueJson::writeIntegers(c.stockList())}};
}

QMap<QString, QString> storedTexts(PreferenceStore& prefs)
{
    QMap<QString, QString> out;
    for (const QString& key : Catalogue::storageKeys())
        out.insert(key, prefs.getString(key).value_or(QStringLiteral("<absent>")));
    return out;
}
} // namespace

class TestCatalogueTables : public QObject
{
    Q_OBJECT

    // A shop of n items in two categories, stored as the earlier releases
    // wrote it (JSON rows), with stock for every third item.
    void storeShop(int n)
    {
        OrderedMap<QStringList> lists;
        OrderedMap<std::optional<double>> prices;
        OrderedMap<QString> vat;
        OrderedMap<qint64> barcodes, stock;
        QStringList vini, birre;
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("Articolo %1").arg(i, 6, 10, QLatin1Char('0'));
            (i % 2 ? vini : birre) << name;
            prices.insert(name, 1.0 + i / 100.0);
            vat.insert(name, i % 5 ? QStringLiteral("22%") : QStringLiteral("10%"));
            barcodes.insert(name, 800000 + i);
            if (i % 3 == 0)
                stock.insert(name, 10);
        }
        lists.insert(QStringLiteral("Birre"), birre);
        lists.insert(QStringLiteral("Vini"), vini);
        PreferenceStore& prefs = m_root->prefs();
        prefs.setBool(QStringLiteral("firstRun"), false);
        prefs.setString(QStringLiteral("categories"), QStringLiteral(R"(["Cerca","Birre","Vini"])"));
        prefs.setString(QStringLiteral("categoryItems"), CatalogueJson::writeStringLists(lists));
        prefs.setString(QStringLiteral("itemPrices"), CatalogueJson::writePrices(prices));
        prefs.setString(QStringLiteral("VATCodes"), CatalogueJson::writeStrings(vat));
        prefs.setString(QStringLiteral("barCodes"), CatalogueJson::writeIntegers(barcodes));
        prefs.setString(QStringLiteral("stockList"), CatalogueJson::writeIntegers(stock));
        m_root->closePrefs();
    }

private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    void editsWriteTheSameRowsAtAnySize_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<qint64>("maxRows");
        const QString first = QStringLiteral("Articolo 000000");
        const QString third = QStringLiteral("Articolo 000003");
        QTest::newRow("new item") << Op([](Catalogue& c) {
            c.addNewItem(QStringLiteral("Vini"), QStringLiteral("Barolo"), 30.0, QStringLiteral("22%"), 123);
        }) << qint64(4);
        QTest::newRow("price changed") << Op([first](Catalogue& c) {
            c.modifyItem(QStringLiteral("Birre"), first, first, 2.5, QStringLiteral("22%"), 800000);
        }) << qint64(10);
        QTest::newRow("item renamed with its stock") << Op([third](Catalogue& c) {
            c.modifyItem(QStringLiteral("Vini"), third, QStringLiteral("Amarone"), 40.0, QStringLiteral("22%"), 5);
        }) << qint64(12);
        QTest::newRow("item removed") << Op([first](Catalogue& c) { c.removeItem(QStringLiteral("Birre"), first); })
                                      << qint64(6);
        QTest::newRow("stock loaded") << Op([first](Catalogue& c) { c.updateStock(first, 5); }) << qint64(1);
        QTest::newRow("sale of two stocked items and one untracked") << Op([first, third](Catalogue& c) {
            c.decrementStock({{first, 2}, {third, 1}, {QStringLiteral("Articolo 000001"), 1}});
        }) << qint64(2);
        QTest::newRow("new category") << Op([](Catalogue& c) { c.addNewCategory(QStringLiteral("Amari")); })
                                      << qint64(12);
    }
    // The rows an edit changes at 30 items and at 3,000 are the same few;
    // the texts are those of the whole maps, and a restart reads them back.
    void editsWriteTheSameRowsAtAnySize()
    {
        QFETCH(Op, op);
        QFETCH(qint64, maxRows);
        QList<qint64> changed;
        for (const int size : {30, 3000}) {
            m_root = std::make_unique<TestDataRoot>();
            storeShop(size);
            PreferenceStore& prefs = m_root->prefs();
            Catalogue c{prefs};
            c.initializeData();
            const QMap<QString, QString> before = storedTexts(prefs);
            QCOMPARE(before, wholeTexts(c));
            for (const QString& key : Catalogue::storageKeys())
                QVERIFY2(prefs.isTableKey(key), qPrintable(key));
            const qint64 start = totalChanges(prefs);
            op(c);
            changed << totalChanges(prefs) - start;
            QCOMPARE(c.notice(), QString());
            QCOMPARE(storedTexts(prefs), wholeTexts(c));
            QVERIFY(storedTexts(prefs) != before);
            const QMap<QString, QString> texts = wholeTexts(c);
            m_root->closePrefs();
            Catalogue again{m_root->prefs()};
            again.initializeData();
            QCOMPARE(wholeTexts(again), texts);
            QCOMPARE(again.barcodeOf(QStringLiteral("Articolo 000002")), QVariant(800002.0));
        }
        QCOMPARE(changed.at(1), changed.at(0));
        QVERIFY2(changed.at(0) <= maxRows, qPrintable(QString::number(changed.at(0))));
    }

    // Names and codes the JSON writer escapes, and names whose order by
    // UTF-16 code unit differs from their order by code point: the view's
    // texts are still the whole maps', and a restart reads the same maps (the lists ascending).
    void awkwardNamesReadBackExactly()
    {
        const QStringList names{QStringLiteral("Vino \"rosso\""), QStringLiteral("Back\\slash"),
            QStringLiteral("Tab\tA capo\n"), QString(QChar(0x01)) + QStringLiteral("controllo"),
            QStringLiteral("Caff\u00e8"), QString::fromUcs4(U"\U0001F377 calice"),
            QString(QChar(0xFF5E)) + QStringLiteral("onda"), QStringLiteral("")};
        QMap<QString, QString> texts;
        {
            Catalogue c{m_root->prefs()};
            c.initializeData();
            c.addNewCategory(QStringLiteral("Categoria \"strana\" \U0001F600"));
            for (const QString& name : names)
                c.addNewItem(QStringLiteral("Categoria \"strana\" \U0001F600"), name, 1.0 / 3.0,
                    QStringLiteral("N2 \"Non\" soggette"), 9007199254740993LL);
            c.updateStock(names.at(5), -3);
            QCOMPARE(storedTexts(m_root->prefs()), wholeTexts(c));
            texts = wholeTexts(c);
            m_root->closePrefs();
        }
        Catalogue again{m_root->prefs()};
        again.initializeData();
        QCOMPARE(storedTexts(m_root->prefs()), texts);
        // The default lists come back ascending (written so at the next
        // save); every other map reads back as it was written.
        auto reread = wholeTexts(again);
        QVERIFY(reread.take(QStringLiteral("categoryItems")) != texts.take(QStringLiteral("categoryItems")));
        QCOMPARE(reread, texts);
        QCOMPARE(again.itemsOf(QStringLiteral("Categoria \"strana\" \U0001F600")).size(), names.size());
        QCOMPARE(again.barCodes().value(names.at(0)), 9007199254740993LL);
        QCOMPARE(again.stockList().value(names.at(5)), -3);
    }

    // A file of an earlier release: the maps whose text is exactly what the
    // catalogue writes go into the tables at the first start, in one
    // transaction; a text of another form stays its row until the map
    // changes; the rows as they were are kept beside the tables.
    void earlierFileIsTakenIn()
    {
        const QString file = m_root->path() + QStringLiteral("/AppData/prefs.sqlite");
        QVERIFY(QDir().mkpath(m_root->path() + QStringLiteral("/AppData")));
        QCOMPARE(DamageTools::sqlite(file,
                     QStringLiteral(
                         "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);"
                         "INSERT INTO prefs VALUES('first_launch', 'bool', 'false');"
                         "INSERT INTO prefs VALUES('firstRun', 'bool', 'false');"
                         "INSERT INTO prefs VALUES('categories', 'string', '[\"Cerca\",\"Vini\"]');"
                         "INSERT INTO prefs VALUES('categoryItems', 'string', '{\"Vini\":[\"Rosso\",\"Bianco\"]}');"
                         "INSERT INTO prefs VALUES('itemPrices', 'string', '{\"Rosso\":12.50,\"Bianco\":8.0}');"
                         "INSERT INTO prefs VALUES('VATCodes', 'string', '{\"Rosso\":\"22%\",\"Bianco\":\"22%\"}');"
                         "INSERT INTO prefs VALUES('barCodes', 'string', '{\"Rosso\":1,\"Bianco\":2}');"
                         "INSERT INTO prefs VALUES('stockList', 'string', '{\"Rosso\":4}');")),
            QString());
        const auto before = DamageTools::prefRows(file);
        {
            Catalogue c{m_root->prefs()};
            c.initializeData();
            PreferenceStore& prefs = m_root->prefs();
            for (const char* key : {"categories", "VATCodes", "barCodes", "stockList"})
                QVERIFY2(prefs.isTableKey(QLatin1String(key)), key);
            // 12.50 and an unsorted list are not the catalogue's own texts.
            QVERIFY(!prefs.isTableKey(QStringLiteral("itemPrices")));
            QVERIFY(!prefs.isTableKey(QStringLiteral("categoryItems")));
            m_root->closePrefs();
        }
        // Nothing read differently; the sorted list is written at the first save.
        QCOMPARE(DamageTools::prefRows(file), before);
        {
            QSqlQuery q(m_root->prefs().database());
            QVERIFY(q.exec(QStringLiteral("SELECT key, value FROM prefs_before_tables WHERE key = 'itemPrices'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toString(), QStringLiteral(R"({"Rosso":12.50,"Bianco":8.0})"));
        }
        {
            Catalogue c{m_root->prefs()};
            c.initializeData();
            QCOMPARE(c.itemPrices().value(QStringLiteral("Rosso")), std::optional(12.5));
            c.updateStock(QStringLiteral("Rosso"), 1);
            c.modifyItem(QStringLiteral("Vini"), QStringLiteral("Bianco"), QStringLiteral("Bianco"), 9.0,
                QStringLiteral("22%"), 2);
            QCOMPARE(storedTexts(m_root->prefs()), wholeTexts(c));
            for (const QString& key : Catalogue::storageKeys())
                QVERIFY2(m_root->prefs().isTableKey(key), qPrintable(key));
            m_root->closePrefs();
        }
        const auto after = DamageTools::prefRows(file);
        QCOMPARE(after.value(QStringLiteral("categoryItems")), QStringLiteral(R"(string|{"Vini":["Bianco","Rosso"]})"));
        QCOMPARE(after.value(QStringLiteral("itemPrices")), QStringLiteral(R"(string|{"Rosso":12.5,"Bianco":9.0})"));
        QCOMPARE(after.value(QStringLiteral("stockList")), QStringLiteral(R"(string|{"Rosso":5})"));
    }

private:
    std::unique_ptr<TestDataRoot> m_root;
};

QTEST_GUILESS_MAIN(TestCatalogueTables)
#include "test_catalogue_tables.moc"
