#include "storage/preference_store.h"
#include "support/app_driver.h"
#include "support/app_process.h"
#include "support/damage_tools.h"
#include "support/keyring_secrets.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The real application started on a preference file damaged on disk: a bad
// first-start flag (or an emptied file) never wipes a shop, and a file SQLite
// cannot read is copied aside and replaced only when the user says so.
namespace
{
const QStringList kCredentialKeys{QStringLiteral("codiceFiscale"), QStringLiteral("password")};

// A shop's preferences as a start leaves them: nothing in them is rewritten
// by a normal start (today's date and year are already recorded).
void storeShop(const QString& file, int paddingRows = 0)
{
    PreferenceStore prefs(file);
    const QDate today = QDate::currentDate();
    prefs.setBool(QStringLiteral("first_launch"), false);
    prefs.setBool(QStringLiteral("firstRun"), false);
    prefs.setInt(QStringLiteral("last_summary_year"), today.year());
    prefs.setString(QStringLiteral("last_total_date"),
        QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day()));
    prefs.setDouble(QStringLiteral("daily_total"), 37.5);
    prefs.setString(QStringLiteral("daily_payment_details"), QStringLiteral(R"({"Contanti":37.5})"));
    prefs.setStringList(QStringLiteral("unsent_receipts"), {});
    prefs.setString(QStringLiteral("categories"), QStringLiteral(R"(["Cerca","Vini"])"));
    prefs.setString(QStringLiteral("categoryItems"), QStringLiteral(R"({"Vini":["Bianco","Rosso"]})"));
    prefs.setString(QStringLiteral("itemPrices"), QStringLiteral(R"({"Bianco":8.0,"Rosso":12.0})"));
    prefs.setString(QStringLiteral("VATCodes"), QStringLiteral(R"({"Bianco":"22%","Rosso":"22%"})"));
    prefs.setString(QStringLiteral("barCodes"), QStringLiteral(R"({"Bianco":2,"Rosso":1})"));
    prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
    prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("192.168.1.50"));
    QList<QPair<QString, QString>> padding;
    for (int i = 0; i < paddingRows; ++i)
        padding.append({QStringLiteral("archive_note_%1").arg(i), QString(300, QLatin1Char('a' + i % 26))});
    prefs.setStrings(padding);
}

// Every file under root with a digest of its bytes, by relative path.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
            QCryptographicHash::hash(DamageTools::readBytes(path), QCryptographicHash::Sha256).toHex());
    }
    return files;
}
} // namespace

class TestDamagedPrefs : public QObject
{
    Q_OBJECT

private:
    // Puts the portal credentials into the session's keyring; false (with
    // the test skipped or failed) when there is no usable keyring.
    bool storeCredentials()
    {
        for (const QString& key : kCredentialKeys) {
            const QString error = writeKeyringSecret(key, QStringLiteral("segreto-") + key);
            if (error.isEmpty())
                continue;
            if (qEnvironmentVariableIsSet("LIRENZA_REQUIRE_KEYRING"))
                qFatal("no usable keyring: %s", qPrintable(error));
            return false;
        }
        return true;
    }
    void verifyCredentialsKept()
    {
        for (const QString& key : kCredentialKeys) {
            QString error;
            QCOMPARE(readKeyringSecret(key, &error), std::optional<QString>(QStringLiteral("segreto-") + key));
            QCOMPARE(error, QString());
        }
    }

private slots:
    void cleanup()
    {
        // Later programs sharing the keyring expect it as a first start leaves it.
        for (const QString& key : kCredentialKeys)
            removeKeyringSecret(key);
    }

    void badFirstLaunchFlagWipesNothing_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("TRUE") << "UPDATE prefs SET value = 'TRUE' WHERE key = 'first_launch'";
        QTest::newRow("typed string") << "UPDATE prefs SET type = 'string' WHERE key = 'first_launch'";
        QTest::newRow("0-byte prefs.sqlite") << "empty file";
    }
    void badFirstLaunchFlagWipesNothing()
    {
        QFETCH(QString, edit);
        if (!storeCredentials())
            QSKIP("no usable keyring; run through scripts/test.sh");
        QTemporaryDir root;
        const QString file = root.filePath(QStringLiteral("AppData/prefs.sqlite"));
        storeShop(file);
        if (edit == QLatin1String("empty file"))
            QVERIFY(QFile::resize(file, 0));
        else
            QCOMPARE(DamageTools::sqlite(file, edit), QString());
        QMap<QString, QString> before
            = edit == QLatin1String("empty file") ? QMap<QString, QString>() : DamageTools::prefRows(file);
        before.remove(QStringLiteral("first_launch"));

        {
            AppProcess app(root.path());
            QVERIFY(app.start());
            QVERIFY2(app.waitForOutput(QStringLiteral("Lirenza avviata."), 60000), qPrintable(app.output()));
            QVERIFY2(app.output().contains(QStringLiteral("first_launch repaired")), qPrintable(app.output()));
            QVERIFY(!app.output().contains(QStringLiteral("cleared")));
        }
        QMap<QString, QString> after = DamageTools::prefRows(file);
        QCOMPARE(after.take(QStringLiteral("first_launch")), QStringLiteral("bool|false"));
        // An emptied file had nothing left to keep but the credentials; a
        // damaged flag beside data leaves every other row as it was.
        if (edit != QLatin1String("empty file"))
            QCOMPARE(after, before);
        verifyCredentialsKept();
        QVERIFY(
            DamageTools::readBytes(root.filePath(QStringLiteral("Documents/error_log.txt"))).contains("first_launch"));
    }

    // "itemPrices" stored as an array: the home screen says so once, the raw
    // text is kept under the backup key, and no other key changes.
    void damagedCatalogueKeyIsReportedOnScreen()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Documents")));
        const QString file = root.filePath(QStringLiteral("AppData/prefs.sqlite"));
        storeShop(file);
        QCOMPARE(
            DamageTools::sqlite(file, QStringLiteral("UPDATE prefs SET value = '[8.0,12.0]' WHERE key = 'itemPrices'")),
            QString());
        auto before = DamageTools::prefRows(file);
        before.remove(QStringLiteral("itemPrices"));

        AppDriver app(QStringLiteral(LIRENZA_APP_EXE), root.path());
        QVERIFY2(app.start(), qPrintable(app.output()));
        const QString shown = app.texts(QStringLiteral("catalogueNoticeText")).value(0);
        QVERIFY2(shown.contains(QStringLiteral("prezzi")) && shown.contains(QStringLiteral("itemPrices_backup_")),
            qPrintable(shown));
        QVERIFY2(app.stop(), qPrintable(app.output()));

        auto after = DamageTools::prefRows(file);
        QCOMPARE(after.take(QStringLiteral("itemPrices")), QStringLiteral("string|{}"));
        const QStringList backups = after.keys().filter(QStringLiteral("itemPrices_backup_"));
        QCOMPARE(backups.size(), 1);
        QCOMPARE(after.take(backups.first()), QStringLiteral("string|[8.0,12.0]"));
        QCOMPARE(after, before);
    }

    // Sale data damaged in the file: the queue's unreadable elements stay
    // exactly as found and the readable sales are offered; a damaged takings
    // key is kept under its backup key, starts afresh and is named on the
    // home screen. The application quits cleanly in every case.
    void damagedSaleDataIsKeptAndShown_data()
    {
        const QString good1 = QStringLiteral(
            R"({\"id\":\"1\",\"timestamp\":\"2025-03-05T14:07:09\",\"cartItems\":[{\"name\":\"Bianco\",\"prices\":[8.0]}],\"paymentMethod\":\"Contanti\"})");
        const QString good2 = QStringLiteral(
            R"({\"id\":\"2\",\"timestamp\":\"2025-03-05T14:08:09\",\"cartItems\":[{\"name\":\"Rosso\",\"prices\":[12.0]}],\"paymentMethod\":\"Contanti\"})");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("queued"); // sales offered in the queue, -1: a takings row
        QTest::newRow("queue element 42") << "unsent_receipts"
                                          << "stringList" << QStringLiteral(R"(["%1",42,"%2"])").arg(good1, good2) << 2;
        QTest::newRow("queue typed string") << "unsent_receipts"
                                            << "string" << QStringLiteral(R"(["%1","%2"])").arg(good1, good2) << 2;
        QTest::newRow("payments malformed") << "daily_payment_details"
                                            << "string"
                                            << R"({"Contanti":37.5)" << -1;
        QTest::newRow("total typed string") << "daily_total"
                                            << "string"
                                            << "37.5" << -1;
    }
    void damagedSaleDataIsKeptAndShown()
    {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(int, queued);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Documents")));
        const QString file = root.filePath(QStringLiteral("AppData/prefs.sqlite"));
        storeShop(file);
        QCOMPARE(
            DamageTools::sqlite(file,
                QStringLiteral("UPDATE prefs SET type = '%1', value = '%2' WHERE key = '%3'").arg(type, value, key)),
            QString());
        auto before = DamageTools::prefRows(file);

        AppDriver app(QStringLiteral(LIRENZA_APP_EXE), root.path());
        QVERIFY2(app.start(), qPrintable(app.output()));
        if (queued >= 0) {
            QVERIFY(app.click(QStringLiteral("tabVendita")));
            QVERIFY(app.click(QStringLiteral("unsentButton")));
            QTRY_COMPARE(app.texts(QStringLiteral("unsentTotal")).size(), queued);
            QCOMPARE(app.texts(QStringLiteral("unsentTotal")),
                QStringList({QStringLiteral("€8.00"), QStringLiteral("€12.00")}));
        } else {
            const QString shown = app.texts(QStringLiteral("catalogueNoticeText")).value(0);
            QVERIFY2(shown.startsWith(QStringLiteral("Incassi danneggiati"))
                    && shown.contains(key + QStringLiteral("_backup_")),
                qPrintable(shown));
        }
        QVERIFY2(app.stop(), qPrintable(app.output()));

        auto after = DamageTools::prefRows(file);
        if (queued >= 0) {
            // Nothing was saved: the row is exactly as the damage left it.
            QCOMPARE(after, before);
            return;
        }
        const QStringList backups = after.keys().filter(key + QStringLiteral("_backup_"));
        QCOMPARE(backups.size(), 1);
        QCOMPARE(after.take(backups.first()), QStringLiteral("string|") + value);
        QCOMPARE(after.take(key),
            key == QLatin1String("daily_total") ? QStringLiteral("double|37.5") : QStringLiteral("string|{}"));
        before.remove(key);
        QCOMPARE(after, before);
    }

    // prefs.sqlite truncated: the copy is made and named on screen; "Esci"
    // ends the application with nothing else touched; "Avvia con preferenze
    // nuove" starts on a new store, with the keychain's credentials kept.
    void truncatedStoreIsCopiedAndReplacedOnlyWhenConfirmed()
    {
        if (!storeCredentials())
            QSKIP("no usable keyring; run through scripts/test.sh");
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Documents")));
        const QString file = root.filePath(QStringLiteral("AppData/prefs.sqlite"));
        storeShop(file, 400);
        QByteArray damaged = DamageTools::readBytes(file);
        QVERIFY(damaged.size() > 16 * 4096);
        damaged.truncate(damaged.size() / 2);
        QVERIFY(DamageTools::writeBytes(file, damaged));

        AppDriver app(QStringLiteral(LIRENZA_APP_EXE), root.path());
        QVERIFY2(app.start(), qPrintable(app.output()));
        const QStringList copies
            = QDir(root.filePath(QStringLiteral("AppData"))).entryList({QStringLiteral("prefs.sqlite.danneggiato-*")});
        QCOMPARE(copies.size(), 1);
        const QString copy = root.filePath(QStringLiteral("AppData/") + copies.first());
        QVERIFY(QRegularExpression(QStringLiteral("danneggiato-\\d{8}-\\d{6}$")).match(copy).hasMatch());
        QCOMPARE(DamageTools::readBytes(copy), damaged);
        const QString shown = app.texts(QStringLiteral("damagedStoreText")).value(0);
        QVERIFY2(shown.contains(copy), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("non è leggibile")));
        QVERIFY(app.collectOutput().contains(copy));

        const auto whileAsking = snapshot(root.path());
        QVERIFY(app.click(QStringLiteral("damagedStoreQuit")));
        QCOMPARE(app.waitForExit(30000), 1);
        QVERIFY(!app.output().contains(QStringLiteral("Lirenza avviata.")));
        auto afterRefusal = snapshot(root.path());
        // The hook's socket goes with the application; every stored byte stays.
        afterRefusal.remove(QStringLiteral("control-1.sock"));
        auto expected = whileAsking;
        expected.remove(QStringLiteral("control-1.sock"));
        QCOMPARE(afterRefusal, expected);
        QCOMPARE(DamageTools::readBytes(file), damaged);

        // Asked again: the same copy is named (not a second one), and this time the answer is yes.
        QVERIFY2(app.start(), qPrintable(app.output()));
        QCOMPARE(
            QDir(root.filePath(QStringLiteral("AppData"))).entryList({QStringLiteral("prefs.sqlite.danneggiato-*")}),
            copies);
        QVERIFY(app.texts(QStringLiteral("damagedStoreText")).value(0).contains(copy));
        QVERIFY(app.click(QStringLiteral("damagedStoreStart")));
        QTRY_VERIFY_WITH_TIMEOUT(app.collectOutput().contains(QStringLiteral("Lirenza avviata.")), 60000);
        QVERIFY(app.send({{"cmd", "exists"}, {"name", "myHomePage"}}).value("visible").toBool());
        QVERIFY2(app.stop(), qPrintable(app.output()));

        const auto rows = DamageTools::prefRows(file);
        QCOMPARE(rows.value(QStringLiteral("first_launch")), QStringLiteral("bool|false"));
        QVERIFY(!rows.value(QStringLiteral("daily_total")).contains(QLatin1String("37.5")));
        QCOMPARE(DamageTools::readBytes(copy), damaged);
        verifyCredentialsKept();
        const QString log
            = QString::fromUtf8(DamageTools::readBytes(root.filePath(QStringLiteral("Documents/error_log.txt"))));
        QVERIFY2(log.contains(copy), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestDamagedPrefs)
#include "test_damaged_prefs.moc"
