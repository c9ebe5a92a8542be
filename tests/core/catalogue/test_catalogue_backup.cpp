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
#include <nlohmann/json.hpp>
#include <sys/resource.h>

using Json = nlohmann::ordered_json;

namespace
{
// The tests and the code under test share this one store, so what a helper writes here is what an
// export reads.
PreferenceStore& prefs()
{
    return PreferenceStore::instance();
}

// Seeds a shop where "Vecchio" has a price, a VAT code and a bar code but no category lists it, so
// an export has to drop it from three maps.
void storeShop()
{
    prefs().setString(QStringLiteral("categories"), QStringLiteral(R"(["Bar","Forno"])"));
    prefs().setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Bar":["Caffè"],"Forno":["Pane"]})"));
    prefs().setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Caffè":1.2,"Vecchio":3.0,"Pane":2.0})"));
    prefs().setString(QStringLiteral("VATCodes"), QStringLiteral(R"({"Caffè":"10%","Vecchio":"22%"})"));
    prefs().setString(QStringLiteral("barCodes"), QStringLiteral(R"({"Vecchio":800123})"));
    // "Pane" stands before "Caffè" here, unlike in the price map, because the expected export
    // shows that each map keeps its own order.
    prefs().setString(QStringLiteral("stockList"), QStringLiteral(R"({"Pane":5,"Caffè":40})"));
    // What must never leave the store through the backup.
    prefs().setDouble(QStringLiteral("daily_total"), 12.5);
    prefs().setString(QStringLiteral("daily_payment_details"), QStringLiteral(R"({"Contanti":12.5})"));
    prefs().setString(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Centrale"));
    prefs().setString(QStringLiteral("rtIpAddress"), QStringLiteral("10.0.0.9"));
}

// A file that cannot be opened gives a null Json, while text that is not JSON throws. The ordered
// Json type keeps the keys as they stand in the file, so comparing a dump also checks their order.
Json readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString());
}

// Truncate makes the file hold exactly these bytes whatever was there before, and the QFile
// destructor closes it, so an import that follows reads the full content.
void writeFile(const QString& path, const QByteArray& bytes)
{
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
} // namespace

// QTest calls init and cleanup around each test function and each data row, so every run gets a
// data root of its own and no backup file passes from one test to the next.
class TestCatalogueBackup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDataRoot> m_root;
    // Asked again at each use because the backup lies in the documents folder of the current root.
    QString path() const { return CatalogueBackup::backupFilePath(); }

private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    // Dropping the root here ends it before the next one is built. The assignment in init alone
    // would construct the new root while the old one still existed.
    void cleanup() { m_root.reset(); }

    // Only the catalogue, reduced to the items some category lists, each
    // value the JSON text of its preference.
    void exportKeepsOnlyKnownItems()
    {
        storeShop();
        CatalogueBackup::exportTo(prefs(), path());
        QVERIFY(path().startsWith(m_root->documents()));
        const Json file = readFile(path());
        // The values are JSON texts inside JSON strings, hence the doubled escaping. "barCodes" is
        // missing because its only entry belonged to "Vecchio", so nothing was left of that map.
        QCOMPARE(QString::fromStdString(file.dump()),
            QStringLiteral("{\"categories\":\"[\\\"Bar\\\",\\\"Forno\\\"]\","
                           "\"categoryItems\":\"{\\\"Bar\\\":[\\\"Caffè\\\"],\\\"Forno\\\":[\\\"Pane\\\"]}\","
                           "\"itemPrices\":\"{\\\"Caffè\\\":1.2,\\\"Pane\\\":2.0}\","
                           "\"VATCodes\":\"{\\\"Caffè\\\":\\\"10%\\\"}\","
                           "\"stockList\":\"{\\\"Pane\\\":5,\\\"Caffè\\\":40}\"}"));
        const QString text = QString::fromUtf8(QFile(path()).exists() ? readFile(path()).dump().c_str() : "");
        // The prefix "daily_" covers both daily keys, the next three probes are private values,
        // and the last two are the unlisted item and its bar code.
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
        // Spoils five keys so that the import has something to restore. "barCodes" keeps its entry
        // for "Vecchio", which the import must replace with an empty map although the file has no
        // such key.
        for (const char* key : {"categories", "categoryItems", "itemPrices", "VATCodes", "stockList"})
            prefs().setString(QLatin1String(key), QStringLiteral("{}"));
        CatalogueBackup::importFrom(prefs(), path());
        const auto once = catalogueKeys();
        CatalogueBackup::importFrom(prefs(), path());
        QCOMPARE(catalogueKeys(), once);
        QCOMPARE(once.value(QStringLiteral("categories")), exported.value(QStringLiteral("categories")));
        QCOMPARE(once.value(QStringLiteral("categoryItems")), exported.value(QStringLiteral("categoryItems")));
        // Prices cannot be compared with the earlier snapshot, which still had "Vecchio"; the
        // import brings back the reduced map.
        QCOMPARE(once.value(QStringLiteral("itemPrices")), QStringLiteral(R"({"Caffè":1.2,"Pane":2.0})"));
        QCOMPARE(once.value(QStringLiteral("barCodes")), QStringLiteral("{}")); // no item had one
        // The import must leave preferences outside the catalogue alone.
        QCOMPARE(prefs().getDouble(QStringLiteral("daily_total")), std::optional<double>(12.5));
    }

    // A file that is wrong anywhere changes nothing at all.
    void malformedFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"categoryItems\":");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("no categoryItems") << QByteArray("{\"categories\":\"[\\\"Bar\\\"]\"}");
        // The value is the map itself and not its JSON text, so the file is refused even though
        // the content would make sense.
        QTest::newRow("value not a text") << QByteArray(R"({"categoryItems":{"Bar":["Caffè"]}})");
        // Everything is valid up to the stock, which has a text where a number belongs. An import
        // that stored each key as soon as it had checked it would already have replaced the
        // categories with "X".
        QTest::newRow("last map broken") << QByteArray("{\"categories\":\"[\\\"X\\\"]\",\"categoryItems\":\"{\\\"X\\\":"
                                                       "[\\\"Y\\\"]}\",\"stockList\":\"{\\\"Y\\\":\\\"many\\\"}\"}");
        QTest::newRow("categoryItems not lists") << QByteArray("{\"categoryItems\":\"{\\\"X\\\":\\\"Y\\\"}\"}");
    }
    void malformedFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        // The store must hold a full catalogue before the snapshot, otherwise a partial write or a
        // cleared key could go unnoticed.
        storeShop();
        const auto before = catalogueKeys();
        writeFile(path(), content);
        // Any exception will do, since the rows fail at different stages, from parsing the file to
        // checking one entry.
        QVERIFY_THROWS_EXCEPTION(std::exception, CatalogueBackup::importFrom(prefs(), path()));
        QCOMPARE(catalogueKeys(), before);
    }

    // Nothing was exported under this test's root, so there is no file. The separate exception
    // type lets a caller tell a missing backup from a damaged one.
    void missingFileIsReportedApart()
    {
        QVERIFY_THROWS_EXCEPTION(CatalogueBackup::NotFound, CatalogueBackup::importFrom(prefs(), path()));
    }

    // Without "categoryItems" the export holds at most "categories", and
    // such a file is refused on import.
    void exportWithoutCategoryItems()
    {
        prefs().setString(QStringLiteral("categories"), QStringLiteral(R"(["Bar"])"));
        // With no category listing any item, "Caffè" is not a known item, so its price stays out
        // of the export.
        prefs().setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Caffè":1.2})"));
        CatalogueBackup::exportTo(prefs(), path());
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
        // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("lirenza_backup.json"));
        storeShop();
        CatalogueBackup::exportTo(prefs(), file);
        QFile earlierFile(file);
        QVERIFY(earlierFile.open(QIODevice::ReadOnly));
        const QByteArray earlier = earlierFile.readAll();
        earlierFile.close();

        // The stock of "Pane" goes from 5 to 4 so that a new export would differ from the earlier
        // file; with equal content the byte comparison would prove nothing.
        prefs().setString(QStringLiteral("stockList"), QStringLiteral(R"({"Pane":4,"Caffè":40})"));
        QVERIFY(disk.fill());
        try {
            CatalogueBackup::exportTo(prefs(), file);
            QFAIL("the export reported success on a full disk");
        } catch (const AppError& e) {
            QVERIFY2(!e.message().isEmpty(), "no reason given");
        }
        // Opening again goes by the path, so this reads whatever file now has that name, even if
        // the export had put another in its place.
        QVERIFY(earlierFile.open(QIODevice::ReadOnly));
        QCOMPARE(earlierFile.readAll(), earlier);
        earlierFile.close();
        // The trailing wildcard also finds a temporary file named after the backup, so a failed
        // export may leave nothing beside it.
        QCOMPARE(QDir(disk.filePath(QString())).entryList({QStringLiteral("lirenza_backup*")}, QDir::Files),
            QStringList{QStringLiteral("lirenza_backup.json")});

        QVERIFY(disk.free());
        CatalogueBackup::exportTo(prefs(), file);
        // If the key were absent, value() would give an empty string and the comparison would fail
        // without an exception.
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

        // This is valid JSON but a list where a map is expected, so the export fails on the data.
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral("[1]"));
        QVERIFY_THROWS_EXCEPTION(std::exception, CatalogueBackup::exportTo(prefs(), path()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
        file.close();

        // The disk refuses the bytes half-way (a file size limit, as a full
        // disk would): the write fails and the earlier file stays.
        prefs().setString(QStringLiteral("barCodes"), QStringLiteral("{}"));
        // Each added entry takes at least 12 bytes, so the 4000 of them come to over 48,000 bytes,
        // far beyond the 4096 allowed below.
        QString many = QStringLiteral("{\"Caffè\":40");
        for (int i = 0; i < 4000; ++i)
            many += QStringLiteral(",\"Caffè%1\":%1").arg(i);
        prefs().setString(QStringLiteral("stockList"), many + QLatin1Char('}'));
        // The category has to list the same 4000 names, or the export would filter the stock down
        // to "Caffè" and the small file would fit the limit.
        QString items = QStringLiteral("{\"Bar\":[\"Caffè\"");
        for (int i = 0; i < 4000; ++i)
            items += QStringLiteral(",\"Caffè%1\"").arg(i);
        prefs().setString(QStringLiteral("categoryItems"), items + QStringLiteral("]}"));
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns
        // an error that the export can report.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit drops. The hard one stays as saved, so an ordinary process may raise
        // the soft limit again afterwards.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        // The result is kept in a flag because a QTest macro that fails returns at once, which
        // would leave the limit and the ignored signal in force for the later tests.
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
        QCOMPARE(QDir(m_root->documents()).entryList(QDir::Files).filter(QStringLiteral("shared_prefs")),
            QStringList{QStringLiteral("shared_prefs_backup.json")});
    }

    // After an import the catalogue in memory is read again, so the next
    // sale's stock save writes on top of the imported keys.
    void importThenSaleKeepsTheImportedStock()
    {
        storeShop();
        CatalogueBackup::exportTo(prefs(), path());
        Catalogue catalogue(&prefs());
        catalogue.initializeData();
        catalogue.updateStock(QStringLiteral("Caffè"), 3); // stock received after the backup
        QCOMPARE(catalogue.stockOf(QStringLiteral("Caffè")), 43);

        CatalogueBackup::importFrom(prefs(), path());
        // The import changes only the store, so the catalogue has to load it again before the
        // sale. The export held 40, so the sale gives 40 - 1 = 39; counting from the 43 still in
        // memory would give 42.
        catalogue.loadData();
        catalogue.decrementStock({{QStringLiteral("Caffè"), 1}});
        // Reads the stored text and not the catalogue, since the point is what the sale saved.
        // "Pane" was not sold and must still be there with 5.
        const Json stock = Json::parse(prefs().getString(QStringLiteral("stockList"))->toStdString());
        QCOMPARE(stock["Caffè"].get<int>(), 39);
        QCOMPARE(stock["Pane"].get<int>(), 5);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueBackup)
#include "test_catalogue_backup.moc"
