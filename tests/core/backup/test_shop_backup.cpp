// The whole-shop backup file: what goes in, what is read back, and the
// files it refuses.
#include "backup/backup_archive.h"
#include "backup/backup_crypto.h"
#include "backup/backup_members.h"
#include "backup/shop_backup.h"
#include "backup/shop_snapshot.h"
#include "common/app_error.h"
#include "storage/preference_store.h"
#include "support/shop_fixture.h"
#include "support/small_disk.h"
#include "takings/transaction_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <nlohmann/json.hpp>

namespace
{
// Handed to make as the present time, so file names can be predicted: 2 January 2027 at 07:05
// gives "lirenza-2027-01-02-0705". It has no seconds, which a name of this form could not hold.
const QDateTime kNow(QDate(2027, 1, 2), QTime(7, 5));

// Runs the step and turns its outcome into text: the message of an AppError, or an empty string
// when nothing was thrown. Callers therefore read an empty result as "the step succeeded". An
// exception of another type is not caught here and ends the test.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// Rewrites a plain backup with its members changed by edit (name → bytes).
void rewrite(const QString& path, const std::function<void(QHash<QString, QByteArray>&)>& edit)
{
    // A failed QVERIFY in this helper returns from the helper only, so the calling test goes on
    // with the file as it then stands.
    QTemporaryDir work;
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const auto members = BackupArchive::read(in, work.path());
    in.close();
    // The members are held in memory as plain bytes so that edit can change, add or remove them by
    // name without touching files.
    QHash<QString, QByteArray> bytes;
    for (auto it = members.begin(); it != members.end(); ++it)
        bytes.insert(it.key(), fileBytes(it->path));
    edit(bytes);
    QList<std::pair<QString, QString>> list;
    // Members are written in the order of BackupMembers::all(), and a name outside that list is
    // dropped even if edit inserted it. That is why the "stray" row below has to build its archive
    // separately.
    for (const QString& name : BackupMembers::all()) {
        if (!bytes.contains(name))
            continue;
        // The prefix keeps the edited copies apart from the files unpacked into the same work
        // folder.
        const QString file = work.filePath(QStringLiteral("new-") + name);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.value(name));
        // Closing flushes the bytes to disk before BackupArchive::write is given the path to read.
        out.close();
        list.append({name, file});
    }
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    BackupArchive::write(out, list);
}

// Data that does not compress, so the backup is at least this large.
void addNoise(PreferenceStore& prefs, int bytes)
{
    // The seed is fixed, so the bytes are the same on each run. fillRange counts in 32-bit words,
    // hence the division: 204800 bytes are 51200 words, and a size that is not a multiple of 4
    // would leave its last bytes zero. Base64 makes the noise storable as text, a third longer,
    // but compression can win back little more than that third.
    QByteArray noise(bytes, '\0');
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    prefs.setString(QStringLiteral("note"), QString::fromLatin1(noise.toBase64()));
}

// The day's total less what its payment labels hold: zero when every sale
// is in the takings once, whole.
double takingsBalance(const PreferenceStore& prefs)
{
    // A shop with no payment details yet is read as an empty object, so the sum is 0 and the
    // balance is the whole daily total.
    const auto details
        = nlohmann::json::parse(prefs.getString(QStringLiteral("daily_payment_details")).value_or("{}").toStdString());
    double sum = 0;
    for (const auto& [label, amount] : details.items())
        sum += amount.get<double>();
    // Rounding to cents removes the tiny remainders that adding doubles leaves. A sale of 7.40
    // counted in the total but missing from the labels would still show up as 7.4.
    return std::round((prefs.getDouble(QStringLiteral("daily_total")).value_or(0) - sum) * 100) / 100;
}

// A missing or broken manifest makes the JSON parser throw its own exception, not an AppError, so
// this must be called while the manifest is still readable.
nlohmann::json manifestOf(const QHash<QString, QByteArray>& members)
{
    return nlohmann::json::parse(members.value(BackupMembers::manifest()).toStdString());
}
} // namespace

// The class has no fields: the test slots build their own ShopFixture and temporary folders, so
// one can be run alone or in another order. The temporary folders are deleted when the slot ends.
class TestShopBackup : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryMemberAndCountsTheShop();
    void credentialsNeverGoIn();
    void passphraseSealsTheFile();
    void badFilesAreRefusedWithTheReason_data();
    void badFilesAreRefusedWithTheReason();
    void saleCommittedBetweenPagesIsNotInTheCopy();
    void fullDiskLeavesNothingBehind();
    void folderRemovedDuringTheWriteLeavesNothing();
    void unwritableFolderIsRefused();
};

void TestShopBackup::roundTripKeepsEveryMemberAndCountsTheShop()
{
    ShopFixture shop;
    QTemporaryDir out, staging, back;
    // The folder "Backup" does not exist yet, so this call also depends on make creating its
    // target folder.
    const ShopBackup::Made made
        = ShopBackup::make(shop.sources(), out.filePath(QStringLiteral("Backup")), staging.path(), {}, kNow);
    QCOMPARE(QFileInfo(made.path).fileName(), QStringLiteral("lirenza-2027-01-02-0705.zip"));
    // These five counts describe what ShopFixture puts in the shop. The restore test expects the
    // same five, so a change to the fixture has to be carried to both places.
    QCOMPARE(made.manifest.counts, (ShopCounts{3, 2, 5, 1, 2}));
    QCOMPARE(made.manifest.appVersion, QStringLiteral("0.1.0"));
    QCOMPARE(made.bytes, QFileInfo(made.path).size());
    // Neither the group nor other users may read the file, since it holds the shop's clients and
    // takings.
    QCOMPARE(QFileInfo(made.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Nothing of the work is left in the staging folder or beside the file.
    QCOMPARE(QDir(staging.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(QDir(out.filePath(QStringLiteral("Backup"))).entryList(QDir::Files),
        QStringList{QStringLiteral("lirenza-2027-01-02-0705.zip")});

    const ShopBackup::Opened opened = ShopBackup::open(made.path, {}, back.path());
    QCOMPARE(opened.manifest.counts, made.manifest.counts);
    QCOMPARE(opened.manifest.createdAt, kNow);
    // The database is compared row by row, because two SQLite files can hold the same rows in
    // different bytes. The client box and the installation file must come back byte for byte.
    QCOMPARE(prefsRows(back.filePath(BackupMembers::preferences())), prefsRows(shop.prefsPath()));
    QCOMPARE(fileBytes(back.filePath(BackupMembers::clients())), fileBytes(shop.boxPath()));
    QCOMPARE(fileBytes(back.filePath(BackupMembers::installation())), fileBytes(shop.iniPath()));
    QCOMPARE(opened.company,
        (QList<QPair<QString, QString>>{{QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport Snc")},
            {QStringLiteral("partitaIVA"), QStringLiteral("01234567890")},
            {QStringLiteral("indirizzo"), QStringLiteral("Via Roma 1, Città")}}));

    // A database too large for memory goes through the staging folder, to
    // the same file contents.
    ShopBackup::Hooks throughDisk;
    // With a limit of 0 the fixture's small database already counts as too large, so the route
    // through the disk is taken without a huge test file.
    throughDisk.memoryCopyLimit = 0;
    // A passphrase is given as well, so this pass covers the staged copy and the sealing together.
    const auto staged = ShopBackup::make(shop.sources(), out.filePath(QStringLiteral("Disco")), staging.path(),
        QStringLiteral("chiave"), kNow, throughDisk);
    QTemporaryDir back2;
    ShopBackup::open(staged.path, QStringLiteral("chiave"), back2.path());
    QCOMPARE(prefsRows(back2.filePath(BackupMembers::preferences())), prefsRows(shop.prefsPath()));
    QCOMPARE(QDir(staging.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // A second one in the same minute gets a name of its own.
    const auto again
        = ShopBackup::make(shop.sources(), out.filePath(QStringLiteral("Backup")), staging.path(), {}, kNow);
    QCOMPARE(QFileInfo(again.path).fileName(), QStringLiteral("lirenza-2027-01-02-0705-2.zip"));
    // The time is read from the name alone and the counter after it must not disturb it:
    // "lirenza-2027-01-02-0705-2.zip" still means 07:05.
    QCOMPARE(ShopBackup::timeOfFileName(QFileInfo(again.path).fileName()), kNow);
}

// Looks for the secrets in the unpacked members, not in the backup file itself, where compression
// could hide a string that is really there. The search is for the UTF-8 bytes, in all the files
// that open wrote, so a new member is covered without a change here.
void TestShopBackup::credentialsNeverGoIn()
{
    ShopFixture shop;
    QTemporaryDir out, staging, back;
    const auto made = ShopBackup::make(shop.sources(), out.path(), staging.path(), {}, kNow);
    ShopBackup::open(made.path, {}, back.path());
    for (const QString& name : QDir(back.path()).entryList(QDir::Files)) {
        const QByteArray bytes = fileBytes(back.filePath(name));
        for (const QString& secret :
            {ShopFixture::portalPassword(), ShopFixture::portalPin(), ShopFixture::fiscalCode()})
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(name + QStringLiteral(" holds ") + secret));
    }
}

void TestShopBackup::passphraseSealsTheFile()
{
    ShopFixture shop;
    addNoise(shop.prefs(), 200 * 1024); // several sealed chunks
    QTemporaryDir out, staging, back;
    const auto made
        = ShopBackup::make(shop.sources(), out.path(), staging.path(), QStringLiteral("chiavetta blu"), kNow);
    QCOMPARE(QFileInfo(made.path).fileName(), QStringLiteral("lirenza-2027-01-02-0705.zip.enc"));
    const QByteArray raw = fileBytes(made.path);
    // These four bytes start a member's header in a zip file. Finding them, or the shop's name,
    // would mean that part of the archive was written unsealed.
    QVERIFY(!raw.contains("PK\x03\x04"));
    QVERIFY(!raw.contains("Bar Sport"));

    // Three attempts on the same intact file: no passphrase, a wrong one, the right one. Each must
    // be told apart by its message, and each unpacks into a subfolder of its own so that one
    // attempt's files cannot be taken for another's.
    QVERIFY(failureOf([&] {
        ShopBackup::open(made.path, {}, back.filePath(QStringLiteral("a")));
    }).contains(QStringLiteral("protetto da una passphrase")));
    QVERIFY(failureOf([&] {
        ShopBackup::open(made.path, QStringLiteral("chiavetta rossa"), back.filePath(QStringLiteral("b")));
    }).startsWith(QStringLiteral("Passphrase errata")));
    const auto opened
        = ShopBackup::open(made.path, QStringLiteral("chiavetta blu"), back.filePath(QStringLiteral("c")));
    QCOMPARE(opened.manifest.counts, made.manifest.counts);
    QCOMPARE(prefsRows(back.filePath(QStringLiteral("c/prefs.sqlite"))), prefsRows(shop.prefsPath()));

    // A sealed file cut short, or with one byte changed past its first
    // chunk, is damaged, not a wrong passphrase.
    QFile file(made.path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Guards the meaning of the next step: with more than two chunks in the file, cutting 5 bytes
    // off the end leaves the first chunk whole. The passphrase can then still be recognised as
    // right, and the failure has to be reported as damage.
    QVERIFY(file.size() > 2 * BackupCrypto::ChunkBytes);
    file.resize(file.size() - 5);
    file.close();
    QVERIFY(failureOf([&] {
        ShopBackup::open(made.path, QStringLiteral("chiavetta blu"), back.filePath(QStringLiteral("d")));
    }).contains(QStringLiteral("danneggiato")));
}

// The damage column names a branch in the test, and the message column holds a part of the
// expected refusal. An empty message means that the exact wording is not fixed, because it depends
// on which part of the archive the damage hits; the test then accepts either of two wordings.
void TestShopBackup::badFilesAreRefusedWithTheReason_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << "empty"
                                << "non è un backup di Lirenza";
    QTest::newRow("random bytes") << "random"
                                  << "non è un backup di Lirenza";
    QTest::newRow("byte flipped in the database") << "flip"
                                                  << "";
    QTest::newRow("cut in half") << "truncate"
                                 << "";
    QTest::newRow("hash does not match") << "hash"
                                         << "non corrisponde all'indice";
    QTest::newRow("counts do not match") << "counts"
                                         << "non corrisponde all'indice";
    QTest::newRow("member missing") << "missing"
                                    << "non corrisponde all'indice";
    QTest::newRow("member not listed") << "stray"
                                       << "non è un backup di Lirenza";
    QTest::newRow("newer format") << "format"
                                  << "versione più recente di Lirenza";
    QTest::newRow("newer schema") << "schema"
                                  << "versione più recente di Lirenza";
    QTest::newRow("manifest not JSON") << "manifest"
                                       << "indice non si legge";
}

// Starts from a sound backup, applies one kind of damage and requires open to refuse it. The first
// two branches spoil the raw file; the last one rebuilds a well-formed archive whose contents are
// wrong, so that the checks behind the unpacking are reached.
void TestShopBackup::badFilesAreRefusedWithTheReason()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    ShopFixture shop;
    QTemporaryDir out, staging, back;
    const QString path = ShopBackup::make(shop.sources(), out.path(), staging.path(), {}, kNow).path;
    QFile file(path);
    if (damage == QLatin1String("empty") || damage == QLatin1String("random")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (damage == QLatin1String("random")) {
            QByteArray noise(5000, '\0');
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            file.write(noise);
        }
        file.close();
    } else if (damage == QLatin1String("flip") || damage == QLatin1String("truncate")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("truncate")) {
            // A zip keeps its directory of members at the end, so the first half of the file has
            // lost it.
            file.resize(file.size() / 2);
        } else {
            // Reading the byte moves the position on by one, so the second seek is needed to write
            // back to the same place. XOR with a value other than zero is certain to change the
            // byte: 0x00 becomes 0x5a.
            file.seek(file.size() / 3);
            char c;
            file.getChar(&c);
            file.seek(file.size() / 3);
            file.putChar(char(c ^ 0x5a));
        }
        file.close();
    } else {
        rewrite(path, [&](QHash<QString, QByteArray>& m) {
            // Parsed before any edit, because all branches but one write this object back below.
            nlohmann::json manifest = manifestOf(m);
            // "hash" changes a member and leaves the manifest as it was, while "counts" does the
            // reverse. "schema" is derived from the known version and stays one ahead of it, but
            // "format" is the fixed number 2 and would have to be raised together with the format.
            if (damage == QLatin1String("hash"))
                m[BackupMembers::installation()] += "\n[rt]\naccessCode=999999\n";
            else if (damage == QLatin1String("counts"))
                manifest["counts"]["queuedReceipts"] = 3;
            else if (damage == QLatin1String("missing"))
                m.remove(BackupMembers::clients());
            else if (damage == QLatin1String("stray"))
                m.insert(QStringLiteral("../../etc/passwd"), "x");
            else if (damage == QLatin1String("format"))
                manifest["formatVersion"] = 2;
            else if (damage == QLatin1String("schema"))
                manifest["schemaVersion"] = ShopSnapshot::KnownSchemaVersion + 1;
            if (damage == QLatin1String("manifest"))
                m[BackupMembers::manifest()] = "{\"formatVersion\": 1,";
            else
                m[BackupMembers::manifest()] = QByteArray::fromStdString(manifest.dump());
        });
        if (damage == QLatin1String("stray")) {
            // The archive writer of the test keeps only the known names: put
            // the stray member in by hand.
            QTemporaryDir extra;
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const auto members = BackupArchive::read(in, extra.path());
            in.close();
            QList<std::pair<QString, QString>> list;
            for (const QString& name : BackupMembers::all())
                if (members.contains(name))
                    list.append({name, members.value(name).path});
            // The name would lead two folders above the target if it were joined to the path as it
            // stands. The content is just a copy of the installation member, so only the name can
            // be the reason for the refusal.
            list.append({QStringLiteral("../../etc/passwd"), members.value(BackupMembers::installation()).path});
            QFile rewritten(path);
            QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
            BackupArchive::write(rewritten, list);
        }
    }
    const QString failure = failureOf([&] { ShopBackup::open(path, {}, back.path()); });
    QVERIFY2(!failure.isEmpty(), "the bad file was accepted");
    if (!message.isEmpty())
        QVERIFY2(failure.contains(message), qPrintable(failure));
    else
        QVERIFY2(failure.contains(QStringLiteral("danneggiat")) || failure.contains(QStringLiteral("non è un backup")),
            qPrintable(failure));
    // Only members of known names were ever written, inside the folder.
    for (const QString& name : QDir(back.path()).entryList(QDir::Files))
        QVERIFY2(BackupMembers::all().contains(name) || name == QLatin1String("clients.lock"), qPrintable(name));
}

void TestShopBackup::saleCommittedBetweenPagesIsNotInTheCopy()
{
    // Enough pages for the copy to take several steps.
    ShopFixture shop(4000);
    const double before = shop.prefs().getDouble(QStringLiteral("daily_total")).value_or(0);
    TransactionService ledger(shop.prefs());
    int steps = 0;
    ShopBackup::Hooks hooks;
    // Four pages a step split the copy into many steps, which gives the hook a chance to run while
    // the copy is still under way.
    hooks.pagesPerStep = 4;
    hooks.betweenPages = [&](int done, int total) {
        QVERIFY(done < total);
        // The sale is made only on the first call, after some pages are copied and before the
        // rest. Later calls just count the steps.
        if (steps++ == 0) {
            // A sale and a queued receipt committed while the copy runs.
            ledger.addTransaction(7.4, QStringLiteral("Contanti"), QStringLiteral("22%"));
            shop.prefs().setStringList(QStringLiteral("unsent_receipts"),
                shop.prefs().getStringList(QStringLiteral("unsent_receipts")).value()
                    << QStringLiteral("{\"id\":\"c\"}"));
        }
    };
    QTemporaryDir out, staging, back;
    const auto made = ShopBackup::make(shop.sources(), out.path(), staging.path(), {}, kNow, hooks);
    // Without several steps the sale would not have fallen inside the copy, and the checks below
    // would prove nothing.
    QVERIFY(steps > 2);
    QCOMPARE(made.manifest.counts.queuedReceipts, 2);
    ShopBackup::open(made.path, {}, back.path());
    {
        PreferenceStore copy(back.filePath(BackupMembers::preferences()));
        // The copy is the shop as it was when the copy began, whole.
        QCOMPARE(copy.getDouble(QStringLiteral("daily_total")).value(), before);
        QCOMPARE(copy.getStringList(QStringLiteral("unsent_receipts"))->size(), 2);
        // The total and its payment labels agree, so no half of the sale slipped in: the total
        // without its label, or the label without its total, would give 7.4 or -7.4.
        QCOMPARE(takingsBalance(copy), 0.0);
    }
    // The sale is in the live store once, and in the next backup.
    QCOMPARE(shop.prefs().getDouble(QStringLiteral("daily_total")).value(), before + 7.4);
    // One minute later, so this backup is named for 07:06. It has to hold the third receipt and
    // the sale that the first one left out.
    const auto next = ShopBackup::make(shop.sources(), out.path(), staging.path(), {}, kNow.addSecs(60));
    QCOMPARE(next.manifest.counts.queuedReceipts, 3);
    QTemporaryDir back2;
    ShopBackup::open(next.path, {}, back2.path());
    PreferenceStore copy(back2.filePath(BackupMembers::preferences()));
    QCOMPARE(copy.getDouble(QStringLiteral("daily_total")).value(), before + 7.4);
    QCOMPARE(takingsBalance(copy), 0.0);
}

// Only the target folder is on the small disk; the shop and the staging folder are elsewhere, so
// the space runs out while the backup itself is written. The test is skipped where such a disk
// cannot be mounted.
void TestShopBackup::fullDiskLeavesNothingBehind()
{
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.error()));
    ShopFixture shop;
    addNoise(shop.prefs(), 900 * 1024); // larger than the disk
    QTemporaryDir staging;
    const QString folder = disk.filePath(QStringLiteral("Backup"));
    QDir().mkpath(folder);
    // An earlier backup in the same folder, which a failed write must neither delete nor change to
    // gain room.
    QFile older(QDir(folder).filePath(QStringLiteral("lirenza-2027-01-01-0700.zip")));
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("an older backup");
    older.close();

    const QString failure = failureOf([&] { ShopBackup::make(shop.sources(), folder, staging.path(), {}, kNow); });
    QVERIFY2(failure.startsWith(QStringLiteral("Spazio esaurito")), qPrintable(failure));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("lirenza-2027-01-01-0700.zip")});
    QCOMPARE(fileBytes(older.fileName()), QByteArray("an older backup"));
}

void TestShopBackup::folderRemovedDuringTheWriteLeavesNothing()
{
    ShopFixture shop;
    QTemporaryDir out, staging;
    const QString folder = out.filePath(QStringLiteral("Chiavetta"));
    ShopBackup::Hooks hooks;
    bool pulled = false;
    // Removes the folder once, as soon as the writing step is reported and the folder exists. The
    // step is recognised by its text; if that text changes, pulled stays false and the test fails
    // instead of passing without having removed anything.
    hooks.progress = [&](int, const QString& step) {
        if (step == QLatin1String("Scrittura del backup") && !pulled && QFileInfo::exists(folder)) {
            pulled = QDir(folder).removeRecursively();
        }
    };
    const QString failure
        = failureOf([&] { ShopBackup::make(shop.sources(), folder, staging.path(), {}, kNow, hooks); });
    QVERIFY(pulled);
    QVERIFY2(failure.contains(QStringLiteral("non è più raggiungibile")), qPrintable(failure));
    // The folder must not be created again on the way out, as that would leave an empty folder
    // where the drive used to be.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestShopBackup::unwritableFolderIsRefused()
{
    ShopFixture shop;
    QTemporaryDir out, staging;
    // A file where the folder should be: it can be neither made nor written,
    // even by root.
    const QString blocker = out.filePath(QStringLiteral("occupato"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString failure = failureOf(
        [&] { ShopBackup::make(shop.sources(), blocker + QStringLiteral("/Backup"), staging.path(), {}, kNow); });
    QVERIFY2(failure.contains(QStringLiteral("non si può creare")), qPrintable(failure));
    // The file in the way must still be there and still be empty.
    QCOMPARE(fileBytes(blocker), QByteArray());
}

// The guiless main starts a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestShopBackup)
#include "test_shop_backup.moc"
