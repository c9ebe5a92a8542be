// The backups of a running till: at once, after a close, at the first start
// of a day; off the owner's thread; a failure kept until a success.
#include "backup/backup_service.h"
#include "backup/shop_backup.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "support/run_task.h"
#include "support/shop_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace
{
// Members are built in this order, and the service needs the ones above it: the stores, the paths
// and the clock. Its clock reads now through this, so a test moves time by assigning to now.
struct Till {
    TestDataRoot root; // the shared secure store, in memory
    ShopFixture shop;
    QTemporaryDir staging, backups;
    QDateTime now{QDate(2027, 3, 10), QTime(8, 0)};
    BackupService service{shop.prefs(), root.secure(),
        {shop.prefsPath(), shop.boxPath(), shop.iniPath(), staging.path(), backups.filePath(QStringLiteral("Backup")),
            staging.filePath(QStringLiteral("ripristino"))},
        [this] { return now; }};

    Till()
    {
        // Both values go into the secure store so that a test can tell them apart later: the
        // company name belongs in the backup, the portal password does not.
        testsupport::runTask(root.secure().write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport")));
        testsupport::runTask(root.secure().write(QStringLiteral("password"), ShopFixture::portalPassword()));
    }
    // A folder that does not exist yet gives an empty list.
    QStringList files() const { return QDir(service.folder()).entryList(QDir::Files); }
};
} // namespace

class TestBackupService : public QObject
{
    Q_OBJECT

private slots:
    void backupNowWritesOffTheOwnersThread();
    void failureStaysShownUntilASuccess();
    void startOfADayMakesOneWhenTheLastIsOld();
    void waitsForAnUnfinishedSale();
};

void TestBackupService::backupNowWritesOffTheOwnersThread()
{
    Till till;
    // A database of several copy steps.
    till.shop.prefs().setString(QStringLiteral("note"), QString(2 * 1024 * 1024, QLatin1Char('n')));
    QThread* copyThread = nullptr;
    // The callback runs on whichever thread copies the database. The pointer it leaves is read
    // only after backupNow() has ended.
    till.service.setBetweenPages([&](int, int) { copyThread = QThread::currentThread(); });
    QSignalSpy progress(&till.service, &BackupService::progressChanged);
    const QString file = testsupport::runTask(till.service.backupNow());
    // The name comes from the till's clock, 10 March 2027 at 08:00. Comparing the whole list also
    // shows that no partial file is left beside it.
    QCOMPARE(till.files(), QStringList{QStringLiteral("lirenza-2027-03-10-0800.zip")});
    QCOMPARE(file, QDir(till.service.folder()).filePath(till.files().constFirst()));
    QVERIFY(progress.size() > 2);
    QCOMPARE(till.service.progress(), 100);
    QCOMPARE(till.service.lastSuccess(), till.now);
    QVERIFY(till.service.failure().isEmpty());
    QVERIFY(!till.service.running());
    QVERIFY(copyThread != nullptr);
    QVERIFY(copyThread != QThread::currentThread());
    // The company data went in; the portal password did not.
    QTemporaryDir back;
    const auto opened = ShopBackup::open(file, {}, back.path());
    // The list must match exactly: one pair and no more, so a password that slipped in would fail
    // here.
    QCOMPARE(opened.company,
        (QList<QPair<QString, QString>>{{QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport")}}));
}

void TestBackupService::failureStaysShownUntilASuccess()
{
    Till till;
    // A file stands where the chosen folder should be.
    const QString blocked = till.backups.filePath(QStringLiteral("file"));
    // A plain file on the path blocks the folder whatever rights the user has, which a
    // write-protected folder would not do for root.
    QFile f(blocked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    till.service.setFolder(blocked + QStringLiteral("/Backup"));
    const QString failure = testsupport::failureOf(till.service.backupNow());
    QVERIFY2(failure.contains(QStringLiteral("non si può creare")), qPrintable(failure));
    QVERIFY(till.service.failure().contains(QStringLiteral("non si può creare")));
    // Kept in the store: a new service (the next start) still shows it.
    BackupService later(till.shop.prefs(), till.root.secure(),
        {till.shop.prefsPath(), till.shop.boxPath(), till.shop.iniPath(), till.staging.path(), {}, {}});
    QCOMPARE(later.failure(), till.service.failure());

    // The failure clears only with a backup that works. The other service then shows none either,
    // although it did nothing itself: both read the state from the shared store.
    till.service.setFolder(till.backups.filePath(QStringLiteral("Altrove")));
    testsupport::runTask(till.service.backupNow());
    QVERIFY(till.service.failure().isEmpty());
    QVERIFY(later.failure().isEmpty());
}

void TestBackupService::startOfADayMakesOneWhenTheLastIsOld()
{
    Till till;
    QSignalSpy finished(&till.service, &BackupService::finished);
    till.service.checkAtStart(); // never made one
    QVERIFY(finished.wait());
    QCOMPARE(till.files().size(), 1);

    // 20 hours after the backup of 08:00 it is 04:00 on the next date, yet none is due: the age
    // counts, not the change of date. Five more hours make 25, and one starts.
    till.now = till.now.addSecs(20 * 3600);
    till.service.checkAtStart();
    QVERIFY(!till.service.running());
    till.now = till.now.addSecs(5 * 3600);
    till.service.checkAtStart();
    QVERIFY(till.service.running());
    QVERIFY(finished.wait());
    QCOMPARE(finished.size(), 2);
    QCOMPARE(till.files().size(), 2);

    // After a close, whatever the time of the last one.
    till.now = till.now.addSecs(60);
    // Only 60 seconds after the last backup, so its age plays no part here. The minute is in the
    // file name, so the step also keeps this one from taking the name of the 09:00 backup.
    till.service.afterDailyClose();
    QVERIFY(finished.wait());
    QCOMPARE(till.files().size(), 3);
}

void TestBackupService::waitsForAnUnfinishedSale()
{
    Till till;
    QString busy = QStringLiteral("vendita in corso");
    int asked = 0;
    // A text that is not empty means busy. The check reads busy by reference, so clearing it below
    // takes effect at the next attempt.
    till.service.setBusyCheck([&] {
        ++asked;
        return busy;
    });
    // Set before the close, so that the repeated attempts follow within milliseconds.
    till.service.setRetryInterval(std::chrono::milliseconds(1));
    QSignalSpy finished(&till.service, &BackupService::finished);
    till.service.afterDailyClose();
    QVERIFY(!till.service.running());
    // Tried again and again, never started while the sale is unfinished.
    QSignalSpy progress(&till.service, &BackupService::progressChanged);
    // Three questions prove that the attempt is repeated. With no progress signal in between, none
    // of them began a backup.
    QTRY_VERIFY(asked >= 3);
    QVERIFY(finished.isEmpty());
    QVERIFY(progress.isEmpty());
    busy.clear();
    QVERIFY(finished.wait());
    QCOMPARE(till.files().size(), 1);
}

QTEST_GUILESS_MAIN(TestBackupService)
#include "test_backup_service.moc"
