// The company-data page's model: the secure store, the cumulative takings,
// the backup messages and the yearly summary's data.
#include "catalogue/catalogue_backup.h"
#include "profile/daily_summary_view_model.h"
#include "profile/dati_azienda_view_model.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
// A keychain that refuses one key, as a locked or broken one would.
class RefusingBackend : public SecureBackend
{
public:
    QString refused;
    QHash<QString, QString> values;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (key == refused)
            throw AppError(QStringLiteral("Il portachiavi è bloccato"));
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};

QStringList texts(const QSignalSpy& spy)
{
    QStringList list;
    for (const auto& args : spy)
        list << (args.at(1).toBool() ? QStringLiteral("!") : QString()) + args.at(0).toString();
    return list;
}
} // namespace

class TestDatiAzienda : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestContext> m_shop;

private slots:
    void init() { m_shop = std::make_unique<TestContext>(); }
    void cleanup() { m_shop.reset(); }

    void saveWritesEveryFieldTrimmed()
    {
        DatiAziendaViewModel vm(m_shop->app);
        vm.setProperty("ragioneSociale", QStringLiteral("Bar Centrale"));
        vm.setProperty("partitaIVA", QStringLiteral("  01234567890 "));
        QSignalSpy messages(&vm, &DatiAziendaViewModel::message);
        testsupport::runTask(vm.store());
        const auto& values = m_shop->root.secrets()->values();
        QCOMPARE(values.value(QStringLiteral("ragioneSociale")), QStringLiteral("Bar Centrale"));
        QCOMPARE(values.value(QStringLiteral("partitaIVA")), QStringLiteral("01234567890"));
        for (const char* key : {"indirizzo", "telefono", "email"})
            QVERIFY2(values.contains(QLatin1String(key)) && values.value(QLatin1String(key)).isEmpty(), key);
        QCOMPARE(m_shop->root.prefs().getString(QStringLiteral("ragioneSociale")),
            std::optional<QString>(QStringLiteral("Bar Centrale")));
        QCOMPARE(texts(messages), QStringList{QStringLiteral("Dati salvati")});

        DatiAziendaViewModel again(m_shop->app);
        testsupport::runTask(again.load());
        QCOMPARE(again.property("partitaIVA").toString(), QStringLiteral("01234567890"));
        QVERIFY(again.loaded());
    }

    // A keychain that refuses a write: its error in red, never "Dati salvati".
    void keychainFailureIsShown()
    {
        auto backend = std::make_unique<RefusingBackend>();
        backend->refused = QStringLiteral("indirizzo");
        RefusingBackend* keychain = backend.get();
        SecureStore refusing(std::move(backend));
        AppContext app(m_shop->root.prefs(), refusing, m_shop->root.records());
        DatiAziendaViewModel vm(app);
        vm.setProperty("ragioneSociale", QStringLiteral("Bar Nuovo"));
        QSignalSpy messages(&vm, &DatiAziendaViewModel::message);
        testsupport::runTask(vm.store());
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.at(0).at(1).toBool());
        QVERIFY(messages.at(0).at(0).toString().contains(QStringLiteral("Il portachiavi è bloccato")));
        QCOMPARE(keychain->values.value(QStringLiteral("ragioneSociale")), QStringLiteral("Bar Nuovo"));
        QVERIFY(!m_shop->root.prefs().contains(QStringLiteral("ragioneSociale")));
    }

    void cumulativeTotalAndBackupMessages()
    {
        auto& prefs = m_shop->root.prefs();
        prefs.setDouble(QStringLiteral("corrispettivo_cumulativo"), 1234.5);
        DatiAziendaViewModel vm(m_shop->app);
        QCOMPARE(vm.cumulativeTotal(), 1234.5);
        QSignalSpy messages(&vm, &DatiAziendaViewModel::message);
        QSignalSpy imported(&vm, &DatiAziendaViewModel::imported);

        vm.importSmartSharedPreferences();
        QTRY_COMPARE(messages.count(), 1);
        // The store holds the application's catalogue: a category of its own, with its item.
        prefs.setString(QStringLiteral("categories"), QStringLiteral(R"(["Cerca","Bar"])"));
        prefs.setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Bar":["Caffè"]})"));
        vm.exportSmartSharedPreferences();
        QCOMPARE(DatiAziendaViewModel::getBackupFile(), CatalogueBackup::backupFilePath());
        vm.importSmartSharedPreferences();
        QTRY_COMPARE(imported.count(), 1);
        prefs.setString(QStringLiteral("VATCodes"), QStringLiteral("[]"));
        vm.exportSmartSharedPreferences();
        QFile broken(DatiAziendaViewModel::getBackupFile());
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{\"categories\":\"[]\"}");
        broken.close();
        vm.importSmartSharedPreferences();
        QTRY_COMPARE(messages.count(), 4);

        const QStringList shown = texts(messages);
        QCOMPARE(shown[0], QStringLiteral("!❌ Backup file not found!"));
        QCOMPARE(shown[1], QStringLiteral("Backup esportato!"));
        QVERIFY2(shown[2].startsWith(QStringLiteral("!Esportazione del backup non riuscita: ")), qPrintable(shown[2]));
        QVERIFY2(shown[3].startsWith(QStringLiteral("!⚠️ Failed to import preferences: ")), qPrintable(shown[3]));
        QCOMPARE(imported.count(), 1);
        QVERIFY(!vm.importing());
    }

    // A large file is read off the UI thread: the call returns before the
    // file is read, progress rises to 100, and only then are the keys
    // written. A second import while one runs is ignored.
    void largeImportRunsInTheBackground()
    {
        auto& prefs = m_shop->root.prefs();
        QStringList names;
        QStringList prices;
        for (int i = 0; i < 50000; ++i) {
            names << QStringLiteral("\"Articolo %1\"").arg(i);
            prices << QStringLiteral("\"Articolo %1\":%1.5").arg(i);
        }
        const QString items = QStringLiteral("{\"Bar\":[") + names.join(QLatin1Char(',')) + QStringLiteral("]}");
        prefs.setString(QStringLiteral("categories"), QStringLiteral(R"(["Bar"])"));
        prefs.setString(QStringLiteral("categoryItems"), items);
        prefs.setString(
            QStringLiteral("itemPrices"), QLatin1Char('{') + prices.join(QLatin1Char(',')) + QLatin1Char('}'));
        DatiAziendaViewModel vm(m_shop->app);
        vm.exportSmartSharedPreferences();
        prefs.setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Bar":[]})"));

        QSignalSpy progress(&vm, &DatiAziendaViewModel::importProgressChanged);
        QSignalSpy imported(&vm, &DatiAziendaViewModel::imported);
        QSignalSpy messages(&vm, &DatiAziendaViewModel::message);
        vm.importSmartSharedPreferences();
        QVERIFY(vm.importing());
        vm.importSmartSharedPreferences();
        QCOMPARE(prefs.getString(QStringLiteral("categoryItems")), std::optional<QString>(R"({"Bar":[]})"));
        QVERIFY(imported.wait());
        QCOMPARE(imported.count(), 1);
        QVERIFY(messages.isEmpty());
        QCOMPARE(prefs.getString(QStringLiteral("categoryItems")), std::optional<QString>(items));
        QCOMPARE(vm.importProgress(), 100);
        QVERIFY(!vm.importing());
        QVERIFY2(progress.count() >= 3, qPrintable(QString::number(progress.count())));
    }

    // A hostile file reaches the screen as an Italian reason.
    void hostileImportIsShownInItalian()
    {
        QFile file(DatiAziendaViewModel::getBackupFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"categories\":\"[\\\"Bar\\\"]\",\"categoryItems\":\"{\\\"Bar\\\":[\\\"Caffè\\\"]}\","
                   "\"itemPrices\":\"{\\\"Caffè\\\":1e400}\"}");
        file.close();
        DatiAziendaViewModel vm(m_shop->app);
        const auto pricesBefore = m_shop->root.prefs().getString(QStringLiteral("itemPrices"));
        QSignalSpy messages(&vm, &DatiAziendaViewModel::message);
        vm.importSmartSharedPreferences();
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
            QStringLiteral("⚠️ Failed to import preferences: Exception: Formato non valido per \"itemPrices\": "
                           "prezzo fuori intervallo (posizione 14)"));
        QVERIFY(messages.at(0).at(1).toBool());
        QCOMPARE(m_shop->root.prefs().getString(QStringLiteral("itemPrices")), pricesBefore);
    }

    // The summary shows the year "daily_summaries" holds; archived years come
    // from their keys; a day total that is not a number counts 0.
    void yearlySummaryData()
    {
        auto& prefs = m_shop->root.prefs();
        prefs.setInt(QStringLiteral("last_summary_year"), 2024);
        prefs.setString(QStringLiteral("archive_2023_daily_summaries"),
            QStringLiteral(R"({"2023-05-02":{"payments":{},"vatCodes":{},"total":7.0}})"));
        prefs.setString(QStringLiteral("archive_2022_cumulativo"), QStringLiteral("x"));
        prefs.setString(QStringLiteral("daily_summaries"),
            QStringLiteral(R"({"2024-02-29":{"payments":{"Contanti":12.0},"vatCodes":{"22%":12.2,"N2":5.0,)"
                           R"("7.65%":10.765},"total":12.0},"2024-02-03":{"total":"molto"},)"
                           R"("2024-12-31":{"vatCodes":{"22%":3.0},"total":3.0}})"));
        DailySummaryViewModel vm(m_shop->app);
        QCOMPARE(vm.years(), (QVariantList{2023, 2024}));
        QCOMPARE(vm.chosenYear(), 2024);
        const QVariantList months = vm.months();
        QCOMPARE(months.size(), 12);
        const QVariantMap feb = months[1].toMap();
        QCOMPARE(feb.value(QStringLiteral("name")).toString(), QStringLiteral("Febbraio"));
        QCOMPARE(feb.value(QStringLiteral("total")).toDouble(), 12.0);
        QCOMPARE(feb.value(QStringLiteral("days")).toList().size(), 29);
        QVERIFY(feb.value(QStringLiteral("days")).toList()[28].toMap().value(QStringLiteral("closed")).toBool());
        QCOMPARE(months[11].toMap().value(QStringLiteral("total")).toDouble(), 3.0);

        const QVariantMap day = vm.dayDetails(QStringLiteral("2024-02-29"));
        QCOMPARE(day.value(QStringLiteral("title")).toString(), QStringLiteral("29/02/2024"));
        const QVariantList vat = day.value(QStringLiteral("vatCodes")).toList();
        QCOMPARE(vat.size(), 3);
        const auto cents = [](const QVariant& v) { return QString::number(v.toDouble(), 'f', 2); };
        QCOMPARE(cents(vat[0].toMap().value(QStringLiteral("taxable"))), QStringLiteral("10.00"));
        QCOMPARE(cents(vat[0].toMap().value(QStringLiteral("tax"))), QStringLiteral("2.20"));
        QCOMPARE(cents(vat[1].toMap().value(QStringLiteral("tax"))), QStringLiteral("0.00"));
        QCOMPARE(cents(vat[2].toMap().value(QStringLiteral("taxable"))), QStringLiteral("10.00"));
        QCOMPARE(cents(vat[2].toMap().value(QStringLiteral("tax"))), QStringLiteral("0.77"));
        QVERIFY(!vm.dayDetails(QStringLiteral("2024-12-31")).contains(QStringLiteral("payments")));
        QVERIFY(!vm.dayDetails(QStringLiteral("2024-03-01")).value(QStringLiteral("closed")).toBool());

        vm.loadDataForYear(2023);
        QCOMPARE(vm.months()[4].toMap().value(QStringLiteral("total")).toDouble(), 7.0);
        prefs.setString(QStringLiteral("archive_2021_daily_summaries"), QStringLiteral("[]"));
        vm.loadDataForYear(2021); // not an object: the shown year stays
        QCOMPARE(vm.chosenYear(), 2023);
        vm.loadDataForYear(2020); // nothing stored: every day grey
        QCOMPARE(vm.chosenYear(), 2020);
        QCOMPARE(vm.months()[4].toMap().value(QStringLiteral("total")).toDouble(), 0.0);
    }
};

QTEST_MAIN(TestDatiAzienda)
#include "test_dati_azienda.moc"
