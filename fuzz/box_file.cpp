// A whole box file opened as the application opens it (lock, recovery from
// damage, compaction), in a folder on a RAM disk when there is one. Whatever
// the bytes, opening succeeds; the file it leaves opens again to the same
// entries without further repair; a value put afterwards is there after the
// next open.
#include "fuzz_check.h"
#include "record_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{
QTemporaryDir* folder = nullptr;

// Each entry as its key and the bytes its value writes (or the read error).
QList<QPair<QString, QByteArray>> contents(const Box& box)
{
    QList<QPair<QString, QByteArray>> out;
    for (const BoxKey& key : box.keys()) {
        QByteArray bytes;
        try {
            RecordWriter writer(Fuzz::clientAdapters());
            writer.writeValue(*box.get(key));
            bytes = writer.bytes();
        } catch (const AppError&) {
            bytes = "unreadable";
        }
        out.append({key.describe(), bytes});
    }
    return out;
}

qsizetype damagedCopies()
{
    return QDir(folder->path()).entryList({QStringLiteral("*danneggiato*")}, QDir::Files).size();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    const QString shm = QStringLiteral("/dev/shm");
    folder = new QTemporaryDir(
        (QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/lirenza-fuzz-box-XXXXXX"));
    FUZZ_CHECK(folder->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDir dir(folder->path());
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
    QFile file(dir.filePath(QStringLiteral("fuzz.box")));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    RecordStore store;
    store.init(folder->path());
    registerClientAdapters(store);
    QList<QPair<QString, QByteArray>> first;
    quint32 added = 0;
    {
        Box& box = store.openBox(QStringLiteral("fuzz"));
        first = contents(box);
        const qsizetype copies = damagedCopies();
        store.closeBox(QStringLiteral("fuzz"));

        Box& again = store.openBox(QStringLiteral("fuzz"));
        FUZZ_EQUAL(contents(again), first);
        FUZZ_EQUAL(damagedCopies(), copies);
        added = again.add(RecordValue(QStringLiteral("dopo")));
        store.closeBox(QStringLiteral("fuzz"));
    }
    Box& last = store.openBox(QStringLiteral("fuzz"));
    const auto value = last.get(added);
    FUZZ_CHECK(value && value->isText() && value->toText() == QLatin1String("dopo"));
    // The new key lies above every integer key the file ever held.
    FUZZ_EQUAL(last.length(), int(first.size()) + 1);
    store.closeAll();
    return 0;
}
