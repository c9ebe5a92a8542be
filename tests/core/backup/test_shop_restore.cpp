// Putting a whole-shop backup back: into a fresh till and over a till that
// has data of its own.
#include "backup/shop_restore.h"
#include "common/app_error.h"
#include "invoices/client_store.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "support/client_samples.h"
#include "support/shop_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Used both as the time of the backup and as the time of the restore. The second use shows in the
// names of files set aside, which end in 20270102-093000.
const QDateTime kNow(QDate(2027, 1, 2), QTime(9, 30));

// A till's live files in a folder of its own.
struct TillFiles {
    // dir has to be declared before paths, since members are initialised in that order and the
    // paths are built from it. None of the subfolders exists at first, so a restore into a new
    // TillFiles must create them.
    QTemporaryDir dir;
    ShopRestore::Paths paths{dir.filePath(QStringLiteral("AppData/prefs.sqlite")),
        dir.filePath(QStringLiteral("Documents/clients.box")), dir.filePath(QStringLiteral("Config/lirenza.ini")),
        dir.filePath(QStringLiteral("AppData/ripristino"))};
};

// The staging folder disappears on return, but the backup lies in the caller's folder and lasts as
// long as that does.
QString backupOf(ShopFixture& shop, const QString& folder)
{
    QTemporaryDir staging;
    return ShopBackup::make(shop.sources(), folder, staging.path(), {}, kNow).path;
}

QStringList clientsIn(const QString& folder)
{
    // Gives the clients as JSON text in the order the store lists them, so two stores can be
    // compared by content. The store is closed before returning, so that it does not stay open on
    // files the test goes on to use.
    RecordStore store;
    QStringList out;
    for (const Client& c : ClientStore::open(store, folder).clients())
        out << QString::fromStdString(c.toJson().dump());
    store.closeAll();
    return out;
}
} // namespace

// The tests follow the order of calls a restore needs: inspect checks and unpacks the backup,
// confirm marks it as wanted, applyPending puts the files in place at a start, and finish clears
// up. Stopping after a given call shows what that stage leaves behind.
class TestShopRestore : public QObject
{
    Q_OBJECT

private slots:
    void intoAFreshTillEverythingComesBack();
    void overATillItsDataIsSetAsideFirst();
    void aRestoreStoppedHalfWayIsTakenUpOnce();
    void aBadBackupChangesNothing();
    void refusedWhileWorkIsUnfinished_data();
    void refusedWhileWorkIsUnfinished();
};

void TestShopRestore::intoAFreshTillEverythingComesBack()
{
    ShopFixture shop;
    QTemporaryDir out;
    const QString backup = backupOf(shop, out.path());
    TillFiles fresh;
    const auto opened = ShopRestore::inspect(backup, {}, fresh.paths);
    QCOMPARE(opened.manifest.counts, (ShopCounts{3, 2, 5, 1, 2}));
    // Inspecting alone must not lead to a restore at the next start; only confirm makes it
    // pending.
    QVERIFY(!ShopRestore::isPending(fresh.paths));
    ShopRestore::confirm(fresh.paths);
    QVERIFY(ShopRestore::isPending(fresh.paths));

    const auto applied = ShopRestore::applyPending(fresh.paths, kNow);
    QVERIFY(applied.has_value());
    // The till had no files of its own, so there was nothing to set aside.
    QVERIFY(applied->setAside.isEmpty());
    QCOMPARE(applied->company, opened.company);
    QCOMPARE(prefsRows(fresh.paths.preferences), prefsRows(shop.prefsPath()));
    QCOMPARE(fileBytes(fresh.paths.installation), fileBytes(shop.iniPath()));
    QCOMPARE(clientsIn(QFileInfo(fresh.paths.clientsBox).absolutePath()),
        (QStringList{QString::fromStdString(sampleFullClient().toJson().dump()),
            QString::fromStdString(sampleMinimalClient().toJson().dump())}));
    ShopRestore::finish(fresh.paths);
    QVERIFY(!QFileInfo::exists(fresh.paths.pending));
    // With the pending folder gone, a later start finds nothing to do and cannot restore the same
    // backup twice.
    QVERIFY(!ShopRestore::applyPending(fresh.paths, kNow).has_value());

    // The restored store opens and reads like the original.
    PreferenceStore restored(fresh.paths.preferences);
    QCOMPARE(restored.getStringList(QStringLiteral("unsent_receipts")),
        shop.prefs().getStringList(QStringLiteral("unsent_receipts")));
    QCOMPARE(
        restored.getString(QStringLiteral("categoryItems")), shop.prefs().getString(QStringLiteral("categoryItems")));
}

void TestShopRestore::overATillItsDataIsSetAsideFirst()
{
    ShopFixture shop, other;
    // Makes the till's database differ from the one in the backup, so the checks can tell the old
    // file from the restored one.
    other.prefs().setString(QStringLiteral("ragioneSociale"), QStringLiteral("Altro negozio"));
    QTemporaryDir out;
    const QString backup = backupOf(shop, out.path());
    TillFiles till;
    // QFile::copy and QFile::open do not create missing folders, so these come first.
    QDir().mkpath(QFileInfo(till.paths.preferences).absolutePath());
    QDir().mkpath(QFileInfo(till.paths.clientsBox).absolutePath());
    QDir().mkpath(QFileInfo(till.paths.installation).absolutePath());
    QVERIFY(QFile::copy(other.prefsPath(), till.paths.preferences));
    QVERIFY(QFile::copy(other.boxPath(), till.paths.clientsBox));
    QFile ini(till.paths.installation);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[rt]\naccessCode=123456\n");
    ini.close();
    // Read before the restore, to show later that the old database was moved aside unchanged.
    const QByteArray oldPrefs = fileBytes(till.paths.preferences);

    ShopRestore::inspect(backup, {}, till.paths);
    ShopRestore::confirm(till.paths);
    const auto applied = ShopRestore::applyPending(till.paths, kNow);
    const QString suffix = QStringLiteral(".prima-del-ripristino-20270102-093000");
    // The order is fixed too: preferences, clients, installation.
    QCOMPARE(applied->setAside,
        (QStringList{
            till.paths.preferences + suffix, till.paths.clientsBox + suffix, till.paths.installation + suffix}));
    QCOMPARE(fileBytes(till.paths.preferences + suffix), oldPrefs);
    QCOMPARE(fileBytes(till.paths.installation + suffix), QByteArray("[rt]\naccessCode=123456\n"));
    QCOMPARE(prefsRows(till.paths.preferences), prefsRows(shop.prefsPath()));
    QCOMPARE(fileBytes(till.paths.clientsBox), fileBytes(shop.boxPath()));
    QCOMPARE(fileBytes(till.paths.installation), fileBytes(shop.iniPath()));
}

// finish is deliberately not called between the two applyPending calls, which leaves the till as a
// stop halfway would.
void TestShopRestore::aRestoreStoppedHalfWayIsTakenUpOnce()
{
    ShopFixture shop;
    QTemporaryDir out;
    const QString backup = backupOf(shop, out.path());
    TillFiles till;
    ShopRestore::inspect(backup, {}, till.paths);
    ShopRestore::confirm(till.paths);
    QVERIFY(ShopRestore::applyPending(till.paths, kNow).has_value());
    // Stopped before the company data was written: the next start writes it
    // again, and does not set the restored files aside as if they were old.
    const auto again = ShopRestore::applyPending(till.paths, kNow.addSecs(30));
    QVERIFY(again.has_value());
    QVERIFY(again->setAside.isEmpty());
    QVERIFY(!again->company.isEmpty());
    QCOMPARE(prefsRows(till.paths.preferences), prefsRows(shop.prefsPath()));
    QCOMPARE(
        QDir(QFileInfo(till.paths.preferences).absolutePath()).entryList({QStringLiteral("*prima-del*")}, QDir::Files),
        QStringList());
}

void TestShopRestore::aBadBackupChangesNothing()
{
    ShopFixture shop;
    QTemporaryDir out;
    const QString backup = backupOf(shop, out.path());
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Two thirds of the archive remain, so the file exists and opens but cannot be read as a
    // whole.
    file.resize(file.size() * 2 / 3);
    file.close();
    TillFiles till;
    QDir().mkpath(QFileInfo(till.paths.installation).absolutePath());
    QFile ini(till.paths.installation);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[portal]\nhost=x\n");
    ini.close();
    QString failure;
    try {
        ShopRestore::inspect(backup, {}, till.paths);
    } catch (const AppError& e) {
        failure = e.message();
    }
    QVERIFY(!failure.isEmpty());
    // A refused backup must not even leave the pending folder, or a later start might find
    // something to apply.
    QVERIFY(!QFileInfo::exists(till.paths.pending));
    QVERIFY(!ShopRestore::applyPending(till.paths, kNow).has_value());
    QCOMPARE(fileBytes(till.paths.installation), QByteArray("[portal]\nhost=x\n"));
    QVERIFY(!QFileInfo::exists(till.paths.preferences));
}

void TestShopRestore::refusedWhileWorkIsUnfinished_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reason");
    // An empty key sets nothing, and the empty reason then stands for "restore allowed". The other
    // rows name a stored key and a part of the text that explains it.
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("sale") << "sale_in_flight"
                          << "una vendita è in corso";
    QTest::newRow("RT sale") << "rt_sale_in_flight"
                             << "scontrino RT";
    QTest::newRow("void") << "void_in_flight"
                          << "un annullamento";
    QTest::newRow("invoice") << "fattura_in_flight"
                             << "una fattura";
    QTest::newRow("close") << "close_in_flight"
                           << "chiusura giornaliera";
}

void TestShopRestore::refusedWhileWorkIsUnfinished()
{
    QFETCH(QString, key);
    QFETCH(QString, reason);
    ShopFixture shop;
    // The presence of such an entry is what marks the work as unfinished; the same sample value
    // serves for all the keys.
    if (!key.isEmpty())
        shop.prefs().setString(key, QStringLiteral("{\"stage\":\"posting\"}"));
    const QString text = ShopRestore::unfinishedWork(shop.prefs());
    if (reason.isEmpty()) {
        QCOMPARE(text, QString());
    } else {
        // The common opening and the specific reason are checked apart, so a refusal that names
        // the wrong kind of work fails.
        QVERIFY2(text.startsWith(QStringLiteral("Ripristino non possibile adesso")), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestShopRestore)
#include "test_shop_restore.moc"
