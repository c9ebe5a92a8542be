// The whole-shop backup reader, as a restore reads a file picked by the
// owner. Whatever the bytes, it either refuses with a reason or accepts a
// backup whose members all match the manifest, whose company data holds
// only company keys, and which reads again the same.
//
// The first byte chooses what the rest is:
//   0     a whole backup file;
//   1..4  one member (manifest, database, clients box, company data) in an
//         archive made around it, every other member and the manifest's sums
//         right, so the bytes reach the readers behind the sums;
//   5     an archive sealed with a passphrase of the least cost.
// The seeds (a backup of a small shop, plain and sealed, and its members)
// are written by the harness into an empty corpus folder.
#include "backup/shop_backup.h"
#include "backup/backup_archive.h"
#include "backup/backup_crypto.h"
#include "backup/backup_members.h"
#include "fuzz_check.h"
#include "invoices/client.h"
#include "invoices/client_store.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>

namespace
{
QTemporaryDir* folder = nullptr;
// The members of the small shop, by name.
QHash<QString, QByteArray>* shop = nullptr;
const QString kPassphrase = QStringLiteral("fuzz");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString work(const QString& name)
{
    return QDir(folder->path()).filePath(name);
}

// A small shop, backed up once: its members and the file.
QByteArray makeShop()
{
    const QString root = work(QStringLiteral("shop"));
    QDir().mkpath(root + QStringLiteral("/box"));
    {
        PreferenceStore prefs(root + QStringLiteral("/prefs.sqlite"));
        prefs.setString(QStringLiteral("categoryItems"), QStringLiteral("{\"Bar\":[\"Caffè\",\"Cornetto\"]}"));
        prefs.setStringList(QStringLiteral("unsent_receipts"), {QStringLiteral("{\"id\":\"a\"}")});
        prefs.setString(QStringLiteral("daily_summaries"), QStringLiteral("{\"2027-1-1\":{\"total\":3.5}}"));
        prefs.setString(QStringLiteral("fatture_trasmesse"), QStringLiteral("[]"));
    }
    {
        RecordStore store;
        ClientStore clients = ClientStore::open(store, root + QStringLiteral("/box"));
        Client c;
        c.name = QStringLiteral("Rossi");
        clients.add(c);
        store.closeAll();
    }
    ShopBackup::Sources sources;
    sources.preferencesPath = root + QStringLiteral("/prefs.sqlite");
    sources.clientsBox = readAll(root + QStringLiteral("/box/clients.box"));
    sources.installation = QByteArray("[support]\nemail=a@b.it\n");
    sources.company = {{QStringLiteral("ragioneSociale"), QStringLiteral("Bar")}};
    sources.appVersion = QStringLiteral("0.1.0");
    const auto made = ShopBackup::make(sources, work(QStringLiteral("out")), work(QStringLiteral("staging")), {},
        QDateTime(QDate(2027, 1, 2), QTime(7, 0)));
    QFile file(made.path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    QDir().mkpath(work(QStringLiteral("members")));
    const auto members = BackupArchive::read(file, work(QStringLiteral("members")));
    for (auto it = members.begin(); it != members.end(); ++it)
        shop->insert(it.key(), readAll(it->path));
    return readAll(made.path);
}

// An archive of the shop with one member replaced; the manifest lists every
// member with its right size and sum (unless it is the one replaced).
QByteArray archiveWith(const QString& name, const QByteArray& bytes)
{
    QHash<QString, QByteArray> members = *shop;
    members[name] = bytes;
    if (name != BackupMembers::manifest()) {
        auto manifest = nlohmann::ordered_json::parse(members.value(BackupMembers::manifest()).toStdString());
        for (auto& m : manifest["members"]) {
            const QString member = QString::fromStdString(m["name"].get<std::string>());
            m["size"] = members.value(member).size();
            m["sha256"]
                = QCryptographicHash::hash(members.value(member), QCryptographicHash::Sha256).toHex().toStdString();
        }
        members[BackupMembers::manifest()] = QByteArray::fromStdString(manifest.dump());
    }
    QList<std::pair<QString, QString>> list;
    for (const QString& member : BackupMembers::all()) {
        if (!members.contains(member))
            continue;
        writeAll(work(QStringLiteral("in-") + member), members.value(member));
        list.append({member, work(QStringLiteral("in-") + member)});
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    BackupArchive::write(out, list);
    return out.data();
}

QByteArray sealed(const QByteArray& plain)
{
    QBuffer in;
    in.setData(plain);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    BackupCrypto::encrypt(in, out, kPassphrase, BackupCrypto::leastCost());
    return out.data();
}

// A sealed file that asks more of the key derivation than a few
// milliseconds is only slow, never a different path.
bool tooCostly(const QByteArray& bytes)
{
    if (!BackupCrypto::looksEncrypted(bytes) || bytes.size() < 24)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + 8;
    return qFromLittleEndian<quint64>(p) > 2 || qFromLittleEndian<quint64>(p + 8) > 64 * 1024;
}

void writeSeeds(const QString& corpus, const QByteArray& backup)
{
    if (!QDir(corpus).isEmpty())
        return;
    writeAll(QDir(corpus).filePath(QStringLiteral("seed-file")), QByteArray(1, '\0') + backup);
    for (int i = 1; i <= 4; ++i)
        writeAll(QDir(corpus).filePath(QStringLiteral("seed-member-%1").arg(i)),
            QByteArray(1, char(i)) + shop->value(BackupMembers::all()[i == 4 ? 4 : i - 1]));
    writeAll(QDir(corpus).filePath(QStringLiteral("seed-sealed")), QByteArray(1, '\5') + backup);
}

void checkAccepted(const ShopBackup::Opened& opened)
{
    for (const auto& member : opened.manifest.members) {
        const QByteArray bytes = readAll(QDir(opened.folder).filePath(member.name));
        FUZZ_EQUAL(qint64(bytes.size()), member.size);
        FUZZ_EQUAL(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), member.sha256);
    }
    for (const auto& [key, value] : opened.company)
        FUZZ_CHECK(ShopBackup::companyKeys().contains(key));
    FUZZ_CHECK(opened.manifest.member(BackupMembers::preferences()) != nullptr);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz::quietQt();
    const QString shm = QStringLiteral("/dev/shm");
    folder = new QTemporaryDir(
        (QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/lirenza-fuzz-backup-XXXXXX"));
    FUZZ_CHECK(folder->isValid());
    // libFuzzer ends with exit(): the folder goes then.
    std::atexit([] { delete folder; });
    shop = new QHash<QString, QByteArray>;
    const QByteArray backup = makeShop();
    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-' && QFileInfo((*argv)[i]).isDir())
            writeSeeds(QString::fromLocal8Bit((*argv)[i]), backup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 6;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray file;
    if (mode == 0)
        file = rest;
    else if (mode <= 4)
        file = archiveWith(BackupMembers::all()[mode == 4 ? 4 : mode - 1], rest);
    else
        file = sealed(rest);
    if (tooCostly(file))
        return 0;

    const QString read = work(QStringLiteral("read"));
    QDir(read).removeRecursively();
    try {
        const ShopBackup::Opened opened = ShopBackup::openBytes(file, kPassphrase, read);
        checkAccepted(opened);
        // Accepted once, accepted again the same.
        const QString again = work(QStringLiteral("again"));
        QDir(again).removeRecursively();
        const ShopBackup::Opened second = ShopBackup::openBytes(file, kPassphrase, again);
        FUZZ_CHECK(second.manifest.counts == opened.manifest.counts);
        FUZZ_CHECK(second.company == opened.company);
    } catch (const AppError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
    }
    return 0;
}
