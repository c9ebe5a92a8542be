// The catalogue backup file against real preference stores and files.
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_backup.h"
#include "common/app_error.h"
#include "storage/preference_store.h"
#include "support/small_disk.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

using Json = nlohmann::ordered_json;

// Exercises CatalogueBackup::exportTo and importFrom with a real store and a real file on disk.
// Most tests fill the store with storeShop, export it or write a file by hand, import that file
// and compare the six catalogue keys before and after through catalogueKeys. The rule behind
// nearly all of them is all or nothing: a refused import leaves the catalogue keys as they were,
// and a failed export leaves the earlier file as it was. Each test and each data row gets its own
// TestDataRoot from init, so none depends on another.
class TestCatalogueBackup : public QObject
{
    Q_OBJECT
    PreferenceStore& prefs() { return m_root->prefs(); }

    // "Vecchio" has a price, a VAT code and a barcode but stands in no category, so the export has
    // to drop it. It is also the only entry of "barCodes", which leaves that map empty once it is
    // dropped.
    void storeShop()
    {
        prefs().setString(QStringLiteral("categories"), QStringLiteral(R"(["Bar","Forno"])"));
        prefs().setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Bar":["Caffè"],"Forno":["Pane"]})"));
        prefs().setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Caffè":1.2,"Vecchio":3.0,"Pane":2.0})"));
        prefs().setString(QStringLiteral("VATCodes"), QStringLiteral(R"({"Caffè":"10%","Vecchio":"22%"})"));
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral(R"({"Vecchio":800123})"));
        prefs().setString(QStringLiteral("stockList"), QStringLiteral(R"({"Pane":5,"Caffè":40})"));
        // What must never leave the store through the backup.
        prefs().setDouble(QStringLiteral("daily_total"), 12.5);
        prefs().setString(QStringLiteral("daily_payment_details"), QStringLiteral(R"({"Contanti":12.5})"));
        prefs().setString(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Centrale"));
        prefs().setString(QStringLiteral("rtIpAddress"), QStringLiteral("10.0.0.9"));
    }

    // A file that cannot be opened gives a null Json, while text that is not JSON throws from
    // parse and fails the test. The ordered type keeps the keys in file order, so comparing a dump
    // checks the order too.
    Json readFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        return Json::parse(file.readAll().toStdString());
    }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        // The file is closed when the local QFile goes out of scope, so the bytes are on disk
        // before the caller starts the import.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QHash<QString, QString> catalogueKeys()
    {
        QHash<QString, QString> values;
        for (const char* key : {"categories", "categoryItems", "itemPrices", "VATCodes", "barCodes", "stockList"})
            values.insert(QLatin1String(key), prefs().getString(QLatin1String(key)).value_or(QStringLiteral("<none>")));
        return values;
    }

    // A backup file whose values are the given catalogue texts, as the export
    // writes them (each one a JSON string).
    QByteArray backupOf(std::initializer_list<std::pair<const char*, QString>> texts)
    {
        Json file = Json::object();
        // Each value goes in as a string, not as parsed JSON, so dump escapes the inner quotes:
        // the text ["Bar"] under "categories" becomes {"categories":"[\"Bar\"]"}.
        for (const auto& [key, text] : texts)
            file[key] = text.toStdString();
        return QByteArray::fromStdString(file.dump());
    }

    // "categoryItems" listing n items under "Bar".
    QString manyItems(int n)
    {
        // For n = 2 the result is {"Bar":["Articolo 0","Articolo 1"]}. The names are all
        // different, so n is also the number of distinct items.
        QStringList names;
        names.reserve(n);
        for (int i = 0; i < n; ++i)
            names.append(QStringLiteral("\"Articolo %1\"").arg(i));
        return QStringLiteral("{\"Bar\":[") + names.join(QLatin1Char(',')) + QStringLiteral("]}");
    }

    // Owns the store and the folders of the running test; prefs() must not be called outside the
    // span between init and cleanup.
    std::unique_ptr<TestDataRoot> m_root;
    QString path() const { return CatalogueBackup::backupFilePath(); }

private slots:
    // Qt Test calls this before every test function and again before each data row, so a row never
    // sees what the row before it stored.
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    // Only the catalogue, reduced to the items some category lists, each
    // value the JSON text of its preference.
    void exportKeepsOnlyKnownItems()
    {
        storeShop();
        CatalogueBackup::exportTo(prefs(), path());
        QVERIFY(path().startsWith(m_root->documents()));
        const Json file = readFile(path());
        // The whole dump is compared, so a surplus key would fail as well. "barCodes" is missing
        // because its only entry was dropped, and "stockList" still has Pane before Caffè, the
        // order of the stored map and not that of the categories.
        QCOMPARE(QString::fromStdString(file.dump()),
            QStringLiteral("{\"categories\":\"[\\\"Bar\\\",\\\"Forno\\\"]\","
                           "\"categoryItems\":\"{\\\"Bar\\\":[\\\"Caffè\\\"],\\\"Forno\\\":[\\\"Pane\\\"]}\","
                           "\"itemPrices\":\"{\\\"Caffè\\\":1.2,\\\"Pane\\\":2.0}\","
                           "\"VATCodes\":\"{\\\"Caffè\\\":\\\"10%\\\"}\","
                           "\"stockList\":\"{\\\"Pane\\\":5,\\\"Caffè\\\":40}\"}"));
        const QString text = QString::fromUtf8(QFile(path()).exists() ? readFile(path()).dump().c_str() : "");
        // "daily_" covers both daily keys, and "Vecchio" with 800123 covers the item no category
        // lists.
        for (const char* secret : {"daily_", "Contanti", "Bar Centrale", "10.0.0.9", "Vecchio", "800123"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    // Importing writes back exactly what was exported, once or twice; the
    // item maps absent from the file become empty.
    void importRestoresTheCatalogue()
    {
        storeShop();
        CatalogueBackup::exportTo(prefs(), path());
        const auto exported = catalogueKeys();
        // "barCodes" is left out here on purpose: it still holds the entry of "Vecchio" when the
        // import runs, so the "{}" found later shows that the import emptied it.
        for (const char* key : {"categories", "categoryItems", "itemPrices", "VATCodes", "stockList"})
            prefs().setString(QLatin1String(key), QStringLiteral("{}"));
        CatalogueBackup::importFrom(prefs(), path());
        const auto once = catalogueKeys();
        // A second import of the same file has to give the same texts, which would fail if the
        // import added to the maps instead of replacing them.
        CatalogueBackup::importFrom(prefs(), path());
        QCOMPARE(catalogueKeys(), once);
        QCOMPARE(once.value(QStringLiteral("categories")), exported.value(QStringLiteral("categories")));
        QCOMPARE(once.value(QStringLiteral("categoryItems")), exported.value(QStringLiteral("categoryItems")));
        // The store had a price for "Vecchio" before the export; it does not come back because the
        // file never held it.
        QCOMPARE(once.value(QStringLiteral("itemPrices")), QStringLiteral(R"({"Caffè":1.2,"Pane":2.0})"));
        QCOMPARE(once.value(QStringLiteral("barCodes")), QStringLiteral("{}")); // no item had one
        // A key outside the catalogue keeps its value through the import.
        QCOMPARE(prefs().getDouble(QStringLiteral("daily_total")), std::optional<double>(12.5));
    }

    // A file that is wrong anywhere changes nothing at all.
    void malformedFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"categoryItems\":");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("no categoryItems") << QByteArray("{\"categories\":\"[\\\"Bar\\\"]\"}");
        // The value is an object, which would be valid inside the text, but the format wants each
        // value to be a string that holds JSON.
        QTest::newRow("value not a text") << QByteArray(R"({"categoryItems":{"Bar":["Caffè"]}})");
        // "categories" and "categoryItems" are well formed here, and only the stock "many" is
        // wrong. An import that stored each key as it read it would already have replaced the
        // first two.
        QTest::newRow("last map broken") << QByteArray("{\"categories\":\"[\\\"X\\\"]\",\"categoryItems\":\"{\\\"X\\\":"
                                                       "[\\\"Y\\\"]}\",\"stockList\":\"{\\\"Y\\\":\\\"many\\\"}\"}");
        QTest::newRow("categoryItems not lists") << QByteArray("{\"categoryItems\":\"{\\\"X\\\":\\\"Y\\\"}\"}");
    }
    void malformedFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        storeShop();
        // The snapshot is taken from a filled store, so a wiped or half-written catalogue would
        // show in the comparison.
        const auto before = catalogueKeys();
        writeFile(path(), content);
        QVERIFY_THROWS_EXCEPTION(std::exception, CatalogueBackup::importFrom(prefs(), path()));
        QCOMPARE(catalogueKeys(), before);
    }

    // Hostile files: each one is refused with an Italian reason naming what
    // is wrong, and the catalogue keys stay as they were.
    void hostileFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QString bar = QStringLiteral(R"(["Bar"])");
        const QString caffe = QStringLiteral(R"({"Bar":["Caffè"]})");
        // 1e400 is correct JSON grammar but lies beyond the largest double, about 1.8e308, so it
        // has to be refused for its range and not for its syntax.
        QTest::newRow("infinite price") << backupOf(
            {{"categories", bar}, {"categoryItems", caffe}, {"itemPrices", QStringLiteral(R"({"Caffè":1e400})")}})
                                        << QStringLiteral("prezzo fuori intervallo");
        QTest::newRow("negative infinite price") << backupOf(
            {{"categories", bar}, {"categoryItems", caffe}, {"itemPrices", QStringLiteral(R"({"Caffè":-1e400})")}})
                                                 << QStringLiteral("prezzo fuori intervallo");
        // One character over the limit of 1000; fileAtTheLimitsIsImported covers the other side
        // with exactly 1000.
        QTest::newRow("name too long") << backupOf({{"categories", bar},
            {"categoryItems", QStringLiteral(R"({"Bar":["%1"]})").arg(QString(1001, QLatin1Char('x')))}})
                                       << QStringLiteral("è lungo 1001 caratteri (al massimo 1000)");
        // The same limit holds for the values of a map, not only for its names.
        QTest::newRow("VAT code too long") << backupOf({{"categories", bar}, {"categoryItems", caffe},
            {"VATCodes", QStringLiteral(R"({"Caffè":"%1"})").arg(QString(1001, QLatin1Char('2')))}})
                                           << QStringLiteral("al massimo 1000");
        // At roughly 19 bytes an item the file is about 1.9 MB, well under the 20 MB size limit,
        // so it is the item count that refuses it.
        QTest::newRow("too many items") << backupOf({{"categories", bar}, {"categoryItems", manyItems(100001)}})
                                        << QStringLiteral("100001 articoli (al massimo 100000)");
        QTest::newRow("NUL in a category") << backupOf({{"categories", QStringLiteral(R"(["Ba\u0000r"])")},
            {"categoryItems", QStringLiteral(R"({"Ba\u0000r":[]})")}})
                                           << QStringLiteral("carattere di controllo");
        QTest::newRow("escape in an item")
            << backupOf({{"categories", bar}, {"categoryItems", QStringLiteral(R"({"Bar":["Caf\u001bfè"]})")}})
            << QStringLiteral("carattere di controllo");
        // U+0085 lies in the second control range, 0x80 to 0x9F, which a check for characters
        // below 0x20 would miss.
        QTest::newRow("C1 control in a VAT code") << backupOf(
            {{"categories", bar}, {"categoryItems", caffe}, {"VATCodes", QStringLiteral(R"({"Caffè":"22\u0085"})")}})
                                                  << QStringLiteral("carattere di controllo");
        QTest::newRow("half a surrogate pair")
            << backupOf({{"categories", bar}, {"categoryItems", QStringLiteral(R"({"Bar":["\ud800"]})")}})
            << QStringLiteral("carattere non valido");
        QTest::newRow("category not listed")
            << backupOf({{"categories", bar}, {"categoryItems", QStringLiteral(R"({"Bar":[],"Forno":["Pane"]})")}})
            << QStringLiteral("la categoria \"Forno\", che \"categories\" non elenca");
        // "Caffè" is listed and comes first, so the check has to go on past a good entry to find
        // "Fantasma".
        QTest::newRow("price of an unlisted item") << backupOf({{"categories", bar}, {"categoryItems", caffe},
            {"itemPrices", QStringLiteral(R"({"Caffè":1.0,"Fantasma":2.0})")}})
                                                   << QStringLiteral("\"Fantasma\", che nessuna categoria elenca");
        QTest::newRow("stock of an unlisted item") << backupOf(
            {{"categories", bar}, {"categoryItems", caffe}, {"stockList", QStringLiteral(R"({"Fantasma":2})")}})
                                                   << QStringLiteral("nessuna categoria elenca");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("il file di backup è vuoto");
        // The offset counts from zero: {"categoryItems":"{} takes bytes 0 to 19, and the first bad
        // byte, 0xff, is byte 20.
        QTest::newRow("not UTF-8") << QByteArray("{\"categoryItems\":\"{}\xff\xfe\"}")
                                   << QStringLiteral("non è testo UTF-8 (byte 20)");
        // The colon is missing, so a second string stands where it should be. Byte 20, counted
        // from zero, is the closing quote of that string.
        QTest::newRow("not JSON") << QByteArray("{\"categoryItems\" \"{}\"}")
                                  << QStringLiteral("non è un JSON valido (byte 20)");
    }
    void hostileFileIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        storeShop();
        const auto before = catalogueKeys();
        writeFile(path(), content);
        // Only AppError is caught, so an exception of another type leaves the test function and
        // counts as a failure.
        try {
            CatalogueBackup::importFrom(prefs(), path());
            QFAIL("the file was imported");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            // "parse error" is the wording of the JSON library's own exceptions, which must not
            // reach the message shown to the user.
            QVERIFY2(!e.message().contains(QLatin1String("parse error")), qPrintable(e.message()));
        }
        QCOMPARE(catalogueKeys(), before);
    }

    // A file over the size limit is refused from its size alone: a sparse
    // file far larger than memory would allow is refused at once.
    void oversizedFileIsRefusedUnread()
    {
        storeShop();
        const auto before = catalogueKeys();
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing an empty file sets its length without writing data, so the 64 GiB take next to
        // no space where the file system supports sparse files.
        QVERIFY(file.resize(qint64(64) * 1024 * 1024 * 1024));
        file.close();
        try {
            CatalogueBackup::importFrom(prefs(), path());
            QFAIL("the file was imported");
        } catch (const AppError& e) {
            // 64 GiB is 64 × 1024 = 65536 MB, so the message gives the real size beside the limit.
            QVERIFY2(e.message().contains(QStringLiteral("troppo grande (65536 MB, al massimo 20 MB)")),
                qPrintable(e.message()));
        }
        QCOMPARE(catalogueKeys(), before);
    }

    // The limits themselves are accepted: the longest name, and every key
    // of a file the export writes, with controls-free texts outside ASCII.
    void fileAtTheLimitsIsImported()
    {
        // "è" takes two bytes in UTF-8, so this name has 1000 characters but 2000 bytes. It passes
        // only if the limit counts characters.
        const QString longest(1000, QChar(0x00e8));
        // A negative price, a negative stock and a category without items are all accepted.
        // "barCodes" is left out to show that a missing map is no error.
        const QByteArray content = backupOf({{"categories", QStringLiteral(R"(["Bar","Forno"])")},
            {"categoryItems", QStringLiteral(R"({"Bar":["%1"],"Forno":[]})").arg(longest)},
            {"itemPrices", QStringLiteral(R"({"%1":-2.5})").arg(longest)},
            {"VATCodes", QStringLiteral(R"({"%1":"22%"})").arg(longest)},
            {"stockList", QStringLiteral(R"({"%1":-3})").arg(longest)}});
        writeFile(path(), content);
        CatalogueBackup::importFrom(prefs(), path());
        QCOMPARE(prefs().getString(QStringLiteral("stockList")),
            std::optional<QString>(QStringLiteral(R"({"%1":-3})").arg(longest)));
        QCOMPARE(prefs().getString(QStringLiteral("barCodes")), std::optional<QString>(QStringLiteral("{}")));
    }

    // No export has run in this fresh root, so the file does not exist. The exception has its own
    // type, which lets a caller tell a missing file from a damaged one.
    void missingFileIsReportedApart()
    {
        QVERIFY_THROWS_EXCEPTION(CatalogueBackup::NotFound, CatalogueBackup::importFrom(prefs(), path()));
    }

    // Without "categoryItems" the export holds at most "categories", and
    // such a file is refused on import.
    void exportWithoutCategoryItems()
    {
        prefs().setString(QStringLiteral("categories"), QStringLiteral(R"(["Bar"])"));
        prefs().setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Caffè":1.2})"));
        CatalogueBackup::exportTo(prefs(), path());
        // The price of "Caffè" is left out: without "categoryItems" no item is listed anywhere, so
        // every entry counts as unknown.
        QCOMPARE(QString::fromStdString(readFile(path()).dump()), QStringLiteral("{\"categories\":\"[\\\"Bar\\\"]\"}"));
        QVERIFY_THROWS_EXCEPTION(std::exception, CatalogueBackup::importFrom(prefs(), path()));
        QCOMPARE(prefs().getString(QStringLiteral("itemPrices")), std::optional<QString>(R"({"Caffè":1.2})"));
    }

    // A full disk (a real 512 KiB tmpfs): the export fails with the
    // system's reason, the earlier backup stays byte for byte, and with
    // space again the export writes the new catalogue.
    void fullDiskKeepsTheEarlierFile()
    {
        SmallDisk disk;
        // Where the small disk cannot be mounted the test is skipped with the reason, as there is
        // nothing to fill.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("lirenza_backup.json"));
        storeShop();
        CatalogueBackup::exportTo(prefs(), file);
        QFile earlierFile(file);
        QVERIFY(earlierFile.open(QIODevice::ReadOnly));
        const QByteArray earlier = earlierFile.readAll();
        earlierFile.close();

        // The stock changes so that a new export would differ from the earlier file; with the same
        // catalogue, equal bytes would prove nothing.
        prefs().setString(QStringLiteral("stockList"), QStringLiteral(R"({"Pane":4,"Caffè":40})"));
        QVERIFY(disk.fill());
        try {
            CatalogueBackup::exportTo(prefs(), file);
            QFAIL("the export reported success on a full disk");
        } catch (const AppError& e) {
            QVERIFY2(!e.message().isEmpty(), "no reason given");
        }
        // Opening by name again reads whatever file now has that name, so a replaced file would be
        // noticed as well as an altered one.
        QVERIFY(earlierFile.open(QIODevice::ReadOnly));
        QCOMPARE(earlierFile.readAll(), earlier);
        earlierFile.close();
        // The pattern also matches longer names, so a temporary file left beside the backup under
        // a name that starts the same way would show up here.
        QCOMPARE(QDir(disk.filePath(QString())).entryList({QStringLiteral("lirenza_backup*")}, QDir::Files),
            QStringList{QStringLiteral("lirenza_backup.json")});

        QVERIFY(disk.free());
        CatalogueBackup::exportTo(prefs(), file);
        // With a missing key, value() gives an empty string and the comparison fails. Pane at 4
        // instead of 5 shows that the file is the new one.
        QCOMPARE(readFile(file).value("stockList", std::string()), std::string(R"({"Pane":4,"Caffè":40})"));
    }

    // A failed export, before or in the middle of writing, leaves the
    // earlier backup as it was.
    void failedExportKeepsTheEarlierFile()
    {
        storeShop();
        CatalogueBackup::exportTo(prefs(), path());
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        file.close();

        // An array where a map is expected makes the export fail on the catalogue itself, before
        // any disk limit is in play.
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral("[1]"));
        QVERIFY_THROWS_EXCEPTION(std::exception, CatalogueBackup::exportTo(prefs(), path()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
        file.close();

        // The disk refuses the bytes half-way (a file size limit, as a full
        // disk would): the write fails and the earlier file stays.
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral("{}"));
        // The 4000 items must also be listed in "categoryItems" below, because the export drops
        // unlisted ones. At 12 bytes or more each in that list alone, the file passes 48,000
        // bytes, far over the 4096 allowed.
        QString many = QStringLiteral("{\"Caffè\":40");
        for (int i = 0; i < 4000; ++i)
            many += QStringLiteral(",\"Caffè%1\":%1").arg(i);
        prefs().setString(QStringLiteral("stockList"), many + QLatin1Char('}'));
        QString items = QStringLiteral("{\"Bar\":[\"Caffè\"");
        for (int i = 0; i < 4000; ++i)
            items += QStringLiteral(",\"Caffè%1\"").arg(i);
        prefs().setString(QStringLiteral("categoryItems"), items + QStringLiteral("]}"));
        // The limit applies to every file this process writes, so the preferences are stored first
        // and the old limit is kept for putting back.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
        // returns an error that the export can report.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit again without special rights.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        // The outcome is kept in a flag because QVERIFY and QFAIL return at once, which would
        // leave the limit and the ignored signal in force for the tests that follow.
        bool failed = false;
        try {
            CatalogueBackup::exportTo(prefs(), path());
        } catch (const std::exception&) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(failed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
        // A temporary file left in the documents folder with "shared_prefs" in its name would make
        // a second entry.
        QCOMPARE(QDir(m_root->documents()).entryList(QDir::Files).filter(QStringLiteral("shared_prefs")),
            QStringList{QStringLiteral("shared_prefs_backup.json")});
    }

    // After an import the catalogue in memory is read again, so the next
    // sale's stock save writes on top of the imported keys.
    void importThenSaleKeepsTheImportedStock()
    {
        storeShop();
        CatalogueBackup::exportTo(prefs(), path());
        Catalogue catalogue(prefs());
        catalogue.initializeData();
        // 40 from the shop plus 3 makes 43 in memory, while the backup file still says 40.
        catalogue.updateStock(QStringLiteral("Caffè"), 3); // stock received after the backup
        QCOMPARE(catalogue.stockOf(QStringLiteral("Caffè")), 43);

        CatalogueBackup::importFrom(prefs(), path());
        // Without this reload the catalogue would go on from its own 43, and the sale would store
        // 42 over the imported stock.
        catalogue.loadData();
        catalogue.decrementStock({{QStringLiteral("Caffè"), 1}});
        const Json stock = Json::parse(prefs().getString(QStringLiteral("stockList"))->toStdString());
        // 40 from the file less the 1 sold. Pane was not part of the sale and keeps its imported
        // 5.
        QCOMPARE(stock["Caffè"].get<int>(), 39);
        QCOMPARE(stock["Pane"].get<int>(), 5);
    }
};

// Runs the tests on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestCatalogueBackup)
#include "test_catalogue_backup.moc"
