// Which backups a folder keeps, over a simulated year and more of days.
#include "backup/backup_retention.h"
#include "backup/shop_backup.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace
{
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

class TestBackupRetention : public QObject
{
    Q_OBJECT

private slots:
    void aYearOfDailyBackupsKeepsThirtyAndTheFirstOfEachMonth();
    void onlyBackupFilesAreTouched();
};

void TestBackupRetention::aYearOfDailyBackupsKeepsThirtyAndTheFirstOfEachMonth()
{
    QTemporaryDir folder;
    const QDate start(2026, 1, 1);
    const int days = 430;
    QDateTime now;
    for (int day = 0; day < days; ++day) {
        // A close at night, and on some days a second backup in the morning.
        now = QDateTime(start.addDays(day), QTime(21, 30));
        if (day % 7 == 3)
            touch(QDir(folder.path()).filePath(ShopBackup::fileName(now.addSecs(-12 * 3600), false)));
        touch(QDir(folder.path()).filePath(ShopBackup::fileName(now, day % 5 == 0)));
        BackupRetention::apply(folder.path(), now);
    }
    const auto kept = BackupRetention::backupsIn(folder.path());
    QSet<QString> expected;
    // The newest 30.
    QList<QDateTime> all;
    for (int day = 0; day < days; ++day) {
        const QDateTime t(start.addDays(day), QTime(21, 30));
        if (day % 7 == 3)
            all << t.addSecs(-12 * 3600);
        all << t;
    }
    std::sort(all.begin(), all.end());
    const auto nameOf = [&](const QDateTime& t) {
        return ShopBackup::fileName(t, t.time() == QTime(21, 30) && start.daysTo(t.date()) % 5 == 0);
    };
    for (qsizetype i = all.size() - 30; i < all.size(); ++i)
        expected << nameOf(all[i]);
    // The first of each of the last twelve months (the earliest of the
    // month, which for a month wholly simulated is the 1st).
    QSet<QString> firsts;
    for (int m = 0; m < 12; ++m) {
        const QDate month = QDate(now.date().year(), now.date().month(), 1).addMonths(-m);
        for (const QDateTime& t : all)
            if (t.date().year() == month.year() && t.date().month() == month.month()) {
                firsts << nameOf(t);
                break;
            }
    }
    expected += firsts;
    QSet<QString> names;
    for (const auto& f : kept)
        names << f.name;
    QCOMPARE(names, expected);
    QVERIFY(names.size() > 30 && names.size() <= 42);
    // Nothing from before the twelve months is left.
    for (const auto& f : kept)
        QVERIFY(f.time.date() >= QDate(now.date().year(), now.date().month(), 1).addMonths(-11));
}

void TestBackupRetention::onlyBackupFilesAreTouched()
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QDateTime now(QDate(2027, 6, 30), QTime(22, 0));
    for (int day = 0; day < 40; ++day)
        touch(dir.filePath(ShopBackup::fileName(now.addDays(-day), false)));
    const QStringList foreign = {QStringLiteral("lirenza-vecchio.zip"), QStringLiteral("foto.jpg"),
        QStringLiteral("lirenza-2020-01-01-0000.zip.txt"), QStringLiteral("shared_prefs_backup.json")};
    for (const QString& name : foreign)
        touch(dir.filePath(name));
    // A write that never ended is cleared; it is not a backup.
    touch(dir.filePath(ShopBackup::fileName(now.addDays(-50), false) + QStringLiteral(".part")));

    const QStringList deleted = BackupRetention::apply(folder.path(), now);
    // 22 May to 30 June: the newest 30 are June, which holds its own first;
    // May keeps its first, the 22nd.
    QCOMPARE(BackupRetention::backupsIn(folder.path()).size(), 31);
    QVERIFY(QFileInfo::exists(dir.filePath(ShopBackup::fileName(now.addDays(-39), false))));
    QCOMPARE(deleted.size(), 40 - 31 + 1);
    for (const QString& name : foreign)
        QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestBackupRetention)
#include "test_backup_retention.moc"
