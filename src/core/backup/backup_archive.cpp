/*
 * Writes and reads the backup as a zip through libarchive, with callbacks that move the bytes over
 * a QIODevice. write streams each member from disk or memory in blocks and reports the bytes done
 * so far. read accepts only the names BackupMembers knows, once each and within their size limits,
 * and returns each member's size and SHA-256 with its content in memory, in a folder or left out.
 * Both signal failure by throwing AppError, and the smart pointers then free the libarchive
 * handles.
 */
#include "backup_archive.h"

#include "backup_members.h"
#include "common/app_error.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace
{
constexpr qint64 kBlock = 256 * 1024;
// While a member is written out, the free space is looked at every so many
// bytes, and what must stay free for the shop's own files.
constexpr qint64 kSpaceCheckBytes = 64 * 1024 * 1024;
constexpr qint64 kSpaceMarginBytes = 256 * 1024 * 1024;

// Writers and readers share the type archive but need different free functions, hence two
// deleters.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Where the device's own failure is kept, for the message.
struct Sink {
    QIODevice* device;
    QString error;
    bool failed = false;
};

// A failed write is kept in the sink, and what follows is dropped, but the
// archive is told it went through: one that sees its writer fail is left in
// a fatal state in which it no longer frees its compressor.
la_ssize_t writeBlock(archive*, void* data, const void* buffer, size_t length)
{
    auto* sink = static_cast<Sink*>(data);
    if (sink->failed)
        return la_ssize_t(length);
    const qint64 n = sink->device->write(static_cast<const char*>(buffer), qint64(length));
    // A short write counts as a failure too. The text is taken at once, and since later blocks are
    // dropped the first cause is the one kept.
    if (n != qint64(length)) {
        sink->error = sink->device->errorString();
        sink->failed = true;
    }
    return la_ssize_t(length);
}

// The buffer lives here because libarchive goes on reading from the returned pointer after
// readBlock has ended.
struct Source {
    QIODevice* device;
    QByteArray buffer;
};

la_ssize_t readBlock(archive*, void* data, const void** buffer)
{
    auto* source = static_cast<Source*>(data);
    source->buffer.resize(kBlock);
    const qint64 n = source->device->read(source->buffer.data(), kBlock);
    *buffer = source->buffer.constData();
    // Zero tells libarchive that the input has ended, and -1 that reading failed.
    return n < 0 ? -1 : la_ssize_t(n);
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence)
{
    auto* source = static_cast<Source*>(data);
    // With SEEK_SET the offset is already the target. On a file of 1000 bytes, SEEK_END with -22
    // gives 978, while -1001 gives -1 and is refused.
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += source->device->pos();
    else if (whence == SEEK_END)
        target += source->device->size();
    if (target < 0 || !source->device->seek(target))
        return ARCHIVE_FATAL;
    return target;
}

AppError writeFailure(archive* a, const Sink& sink)
{
    // The device's text comes first: writeBlock reports success even after a failure, so
    // libarchive has no error of its own to tell.
    const QString why = sink.error.isEmpty() ? QString::fromUtf8(archive_error_string(a)) : sink.error;
    return AppError(QStringLiteral("Scrittura del backup non riuscita: %1").arg(why));
}

AppError notABackup()
{
    return AppError(QStringLiteral("Il file non è un backup di Lirenza, oppure è danneggiato."));
}
} // namespace

namespace BackupMembers
{
qint64 maxBytes(const QString& name)
{
    // The first factor is a qint64 so that the product is not computed as an int: 16 GiB is
    // 17179869184, beyond 32 bits.
    if (name == preferences())
        return qint64(16) * 1024 * 1024 * 1024;
    if (name == clients())
        return qint64(2) * 1024 * 1024 * 1024;
    if (name == manifest())
        return 64 * 1024;
    return 1024 * 1024;
}
} // namespace BackupMembers

namespace BackupArchive
{
void write(
    QIODevice& out, const QList<std::pair<QString, QString>>& members, const std::function<void(qint64)>& progress)
{
    QList<Member> list;
    for (const auto& [name, path] : members)
        list.append({name, path, {}});
    write(out, list, progress);
}

void write(QIODevice& out, const QList<Member>& members, const std::function<void(qint64)>& progress)
{
    // The sink outlives the archive: freeing it may still write.
    Sink sink{&out, {}};
    std::unique_ptr<archive, ArchiveDeleter> a(archive_write_new());
    // Format and options have to be set before the archive is opened. Zero bytes per block turns
    // off libarchive's own blocking of the output.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK
        || archive_write_set_options(a.get(), "zip:compression=deflate") != ARCHIVE_OK
        || archive_write_set_bytes_per_block(a.get(), 0) != ARCHIVE_OK
        || archive_write_open2(a.get(), &sink, nullptr, writeBlock, nullptr, nullptr) != ARCHIVE_OK)
        throw writeFailure(a.get(), sink);
    qint64 done = 0;
    QByteArray block(kBlock, Qt::Uninitialized);
    for (const Member& member : members) {
        const QString& name = member.name;
        QFile disk(member.path);
        QBuffer memory;
        memory.setData(member.bytes);
        // An empty path selects the bytes in memory, so a member with neither path nor bytes is
        // written with length zero.
        QIODevice& file = member.path.isEmpty() ? static_cast<QIODevice&>(memory) : disk;
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Lettura di %1 non riuscita: %2").arg(name, file.errorString()));
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_size(entry.get(), file.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_mtime(entry.get(), QDateTime::currentSecsSinceEpoch(), 0);
        // sink.failed is tested beside every return code because writeBlock hides device failures
        // from libarchive.
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK || sink.failed)
            throw writeFailure(a.get(), sink);
        // A file that grows meanwhile is cut at this size, and one that shrinks makes read return
        // 0 and throws. For 600 KiB the reads are 256, 256 and 88 KiB.
        qint64 left = file.size();
        while (left > 0) {
            const qint64 n = file.read(block.data(), qMin(left, kBlock));
            if (n <= 0)
                throw AppError(QStringLiteral("Lettura di %1 non riuscita: %2").arg(name, file.errorString()));
            if (archive_write_data(a.get(), block.constData(), size_t(n)) != n || sink.failed)
                throw writeFailure(a.get(), sink);
            left -= n;
            // Counts uncompressed bytes over all members and is not reset between them. An empty
            // member makes no progress call.
            done += n;
            if (progress)
                progress(done);
        }
        if (archive_write_finish_entry(a.get()) != ARCHIVE_OK || sink.failed)
            throw writeFailure(a.get(), sink);
    }
    // Closing writes the zip's central directory. It is done here because the deleter could not
    // report a failure.
    if (archive_write_close(a.get()) != ARCHIVE_OK || sink.failed)
        throw writeFailure(a.get(), sink);
}

// An empty folder means the kept members are returned in memory, and without a keep function every
// member is kept. When it throws, files already written to the folder stay there.
QHash<QString, Extracted> read(QIODevice& in, const QString& folder, const std::function<bool(const QString&)>& keep)
{
    // Declared before the archive so that it is destroyed after it, as the callbacks use it until
    // then.
    Source source{&in, {}};
    std::unique_ptr<archive, ReaderDeleter> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    archive_read_set_read_callback(a.get(), readBlock);
    archive_read_set_seek_callback(a.get(), seekTo);
    archive_read_set_callback_data(a.get(), &source);
    if (archive_read_open1(a.get()) != ARCHIVE_OK)
        throw notABackup();

    QHash<QString, Extracted> out;
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK)
            throw notABackup();
        const char* rawName = archive_entry_pathname_utf8(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        // The name becomes a file name in the folder below, so only listed ones pass. A second
        // member of the same name would overwrite the first.
        if (!BackupMembers::all().contains(name) || out.contains(name) || archive_entry_filetype(entry) != AE_IFREG
            || archive_entry_is_encrypted(entry))
            throw notABackup();
        const qint64 limit = BackupMembers::maxBytes(name);
        // The declared size allows an early refusal but may be absent, so the bytes really read
        // are counted against the limit again below.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limit)
            throw notABackup();
        const bool kept = !keep || keep(name);
        const bool inMemory = kept && folder.isEmpty();
        const bool onDisk = kept && !inMemory;
        Extracted extracted{onDisk ? QDir(folder).filePath(name) : QString(), {}, 0, {}};
        // For a member that does not go to disk the path is empty and the file is never opened.
        QFile file(extracted.path);
        if (onDisk && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(
                QStringLiteral("Impossibile preparare il ripristino in %1: %2").arg(folder, file.errorString()));
        // Fed with the uncompressed bytes, also for members that are not kept, so these too come
        // back with their size and hash.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block.data(), size_t(block.size()));
            if (n == 0)
                break;
            if (n < 0)
                throw notABackup();
            extracted.size += n;
            if (extracted.size > limit)
                throw notABackup();
            // A large member is stopped before it fills the disk the sales
            // are written to.
            if (onDisk && extracted.size % kSpaceCheckBytes < n) {
                // Reached when the last read crossed a multiple of 64 MiB. With reads of 262144
                // bytes, a size of 67108864 leaves 0 and checks, while the next, 67371008, leaves
                // 262144 and does not.
                const QStorageInfo storage(folder);
                if (storage.isValid() && storage.bytesAvailable() < kSpaceMarginBytes)
                    throw AppError(QStringLiteral("Spazio insufficiente sul disco per leggere il backup."));
            }
            hash.addData(QByteArrayView(block.constData(), n));
            if (inMemory)
                extracted.bytes.append(block.constData(), n);
            if (onDisk && file.write(block.constData(), n) != n)
                throw AppError(
                    QStringLiteral("Impossibile preparare il ripristino in %1: %2").arg(folder, file.errorString()));
        }
        // QFile buffers its writes, so a full disk may show only here. Left to the destructor,
        // that failure would go unseen.
        if (onDisk && !file.flush())
            throw AppError(
                QStringLiteral("Impossibile preparare il ripristino in %1: %2").arg(folder, file.errorString()));
        extracted.sha256 = hash.result().toHex();
        out.insert(name, extracted);
    }
    // Known members the archive lacks are simply not in the result, so the caller has to look for
    // those it needs.
    return out;
}
} // namespace BackupArchive
