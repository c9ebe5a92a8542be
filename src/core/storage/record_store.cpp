/*
 * Keeps keyed records in append-only files, one per box, beside a decoded copy in memory that
 * answers the reads. Opening a box takes its lock, settles a leftover compaction and replays the
 * frames in file order, so the last frame of a key decides its value. A change is appended and
 * synced first, and only then shown in memory; when dead frames pile up, the live ones are copied
 * into a new file that replaces the old. The store owns the boxes and needs its folder set and its
 * adapters registered before a box is opened, because opening decodes the stored values.
 */
#include "record_store.h"

#include "box_frame.h"
#include "damaged_copy.h"
#include "platform/durable_file.h"
#include "storage_log.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace
{
// Compaction starts when more than this many frames are dead...
constexpr int CompactionMinDead = 60;
// ...and they exceed this percentage of the live entries.
constexpr int CompactionDeadPercent = 15;

// Makes a rename or a new file in the folder survive a crash. A folder that
// cannot be synced leaves the entry to the system's own write-back.
void syncDirectory(const QString& directory)
{
    DurableFile::syncFolder(directory);
}

bool syncFile(QFile& file)
{
    return DurableFile::syncFile(file);
}

} // namespace

// ---- Box ----

Box::Box(const RecordStore& store, QString directory, QString name)
    : m_store(store)
    , m_directory(std::move(directory))
    , m_name(std::move(name))
{
}

Box::~Box()
{
    close();
}

QString Box::path(const char* suffix) const
{
    return QDir(m_directory).filePath(m_name + QLatin1String(suffix));
}

QString Box::filePath() const
{
    return path(".box");
}

void Box::open()
{
    if (!QDir().mkpath(m_directory))
        throw AppError(QStringLiteral("Impossibile creare la cartella dell'archivio: ") + m_directory);
    // The lock comes first: a refused opener must leave every file as it is.
    QString why;
    switch (m_lock.tryLock(path(".lock"), &why)) {
    case FileLock::Result::Locked:
        break;
    case FileLock::Result::HeldElsewhere:
        throw BoxLockedError(
            QStringLiteral("L'archivio \"%1\" è già in uso da un'altra istanza di Lirenza.").arg(m_name));
    case FileLock::Result::Failed:
        throw AppError(QStringLiteral("Impossibile bloccare l'archivio \"%1\": %2").arg(m_name, why));
    }
    // A failure past this point must give the lock back, or the box would stay blocked. openBox()
    // drops the Box after the rethrow, so entries read halfway are not served.
    try {
        // Must run before the data file is opened: ReadWrite creates a missing file, and the
        // complete compacted copy would then look like an unfinished one and be deleted.
        recoverCompaction();
        // Asked before open(), which creates the file; only a new file needs its folder entry
        // synced.
        const bool existed = QFile::exists(filePath());
        m_file.setFileName(filePath());
        if (!m_file.open(QIODevice::ReadWrite))
            throw AppError(
                QStringLiteral("Impossibile aprire l'archivio \"%1\": %2").arg(m_name, m_file.errorString()));
        if (!existed)
            syncDirectory(m_directory);
        readFrames();
    } catch (...) {
        m_file.close();
        m_lock.unlock();
        throw;
    }
}

// The presence of the data file decides which copy counts: with it the compaction file is deleted,
// without it the compaction file takes its place.
void Box::recoverCompaction()
{
    const QString compactPath = path(".compact");
    if (!QFile::exists(compactPath))
        return;
    if (QFile::exists(filePath())) {
        // The compaction did not finish: the data file is still the whole truth.
        if (!QFile::remove(compactPath))
            throw AppError(QStringLiteral("Impossibile eliminare il file di compattazione: ") + compactPath);
        return;
    }
    // The data file was already gone: the compacted copy is complete.
    QString why;
    if (!DurableFile::replaceFile(compactPath, filePath(), &why))
        throw AppError(QStringLiteral("Impossibile ripristinare l'archivio \"%1\": %2").arg(m_name, why));
    syncDirectory(m_directory);
}

void Box::readFrames()
{
    const QByteArray data = m_file.readAll();
    qsizetype pos = 0;
    bool skipped = false;
    while (pos < data.size()) {
        QString problem;
        const auto frame = BoxFrame::parse(data, pos, &problem);
        if (!frame) {
            // Searching from pos + 1 keeps the broken frame from being found again, so the loop
            // moves forward on each pass.
            const qsizetype resume = BoxFrame::nextFrame(data, pos + 1);
            if (!skipped)
                keepDamagedCopy();
            qCWarning(lcStorage, "Archivio \"%s\": %s all'offset %lld; %lld byte scartati%s", qPrintable(m_name),
                qPrintable(problem), qint64(pos), qint64(resume - pos),
                resume < data.size() ? " e lettura ripresa dal frame integro successivo"
                                     : ", il file viene troncato lì");
            // No whole frame follows. If this is the first damage, cutting the tail is enough:
            // with good frames up to byte 900 of 1000, the file shrinks to 900 and appends go on
            // from there. If damage was skipped earlier, the compaction at the end drops this tail
            // too.
            if (resume == data.size()) {
                if (!skipped) {
                    if (!m_file.resize(pos) || !syncFile(m_file))
                        throw AppError(QStringLiteral("Impossibile troncare l'archivio \"%1\": %2")
                                           .arg(m_name, m_file.errorString()));
                    m_size = pos;
                    return;
                }
                break;
            }
            skipped = true;
            pos = resume;
            continue;
        }
        // Deleted keys are noted too, so add() does not give out a number again while its delete
        // frame is in the file.
        noteKey(frame->key);
        ++m_frameCount;
        if (frame->deleted()) {
            m_entries.erase(frame->key);
        } else {
            // Offset and length span the whole frame, not just the value, because compact() copies
            // frames by them.
            Entry entry{pos, frame->length, std::nullopt, {}};
            try {
                RecordReader reader(
                    m_store.adapters(), QByteArrayView(data).sliced(pos + frame->valueStart, frame->valueSize));
                entry.value = reader.readValue();
                if (!reader.atEnd())
                    throw AppError(QStringLiteral("byte in eccesso dopo il valore"));
            } catch (const std::exception& e) {
                // The frame stays (and survives compaction); reading its key fails.
                entry.error = errorText(e);
                qCWarning(lcStorage, "Archivio \"%s\": valore della chiave %s non leggibile: %s", qPrintable(m_name),
                    qPrintable(frame->key.describe()), qPrintable(entry.error));
            }
            m_entries.insert_or_assign(frame->key, std::move(entry));
        }
        pos += frame->length;
    }
    m_size = pos;
    // Frames were read past damage: the live ones are rewritten without it
    // (compaction replaces the file atomically).
    if (skipped)
        compact();
}

// Called at the first damage only, before the file is truncated or rewritten, so the copy still
// holds the bytes about to be dropped.
void Box::keepDamagedCopy()
{
    const QString copy = copyDamagedFile(filePath());
    qCWarning(lcStorage, "Archivio \"%s\" danneggiato: copia conservata in %s", qPrintable(m_name), qPrintable(copy));
}

void Box::noteKey(const BoxKey& key)
{
    if (key.isInt())
        m_highestIntKey = std::max<qint64>(m_highestIntKey, key.toInt());
}

void Box::ensureOpen() const
{
    if (!isOpen())
        throw AppError(QStringLiteral("L'archivio \"%1\" è chiuso").arg(m_name));
}

// The one gate to a stored value: the decoding error kept at open is thrown when its key is read,
// while the other keys stay usable.
const RecordValue& Box::readable(const BoxKey& key, const Entry& entry) const
{
    if (!entry.value)
        throw AppError(QStringLiteral("Il valore della chiave %1 dell'archivio \"%2\" non è leggibile: %3")
                           .arg(key.describe(), m_name, entry.error));
    return *entry.value;
}

QList<BoxKey> Box::keys() const
{
    QList<BoxKey> keys;
    keys.reserve(length());
    for (const auto& [key, entry] : m_entries)
        keys.append(key);
    return keys;
}

// A single unreadable entry makes the whole call throw; keys() still lists such an entry.
QList<RecordValue> Box::values() const
{
    QList<RecordValue> values;
    values.reserve(length());
    for (const auto& [key, entry] : m_entries)
        values.append(readable(key, entry));
    return values;
}

// visit must not remove the entry it is given, since the loop still stands on it.
void Box::forEachValue(const std::function<void(const BoxKey&, const RecordValue&)>& visit) const
{
    for (const auto& [key, entry] : m_entries)
        visit(key, readable(key, entry));
}

// The start is inclusive, and a false from visit returns the key it was shown, so that entry comes
// again on resuming. With keys 1 to 5 and a stop at 3, the result is 3 and the next call begins at
// 3. If that key has been removed meanwhile, the next higher one is taken; nullopt means the end
// was reached.
std::optional<BoxKey> Box::forEachValueFrom(
    const std::optional<BoxKey>& from, const std::function<bool(const BoxKey&, const RecordValue&)>& visit) const
{
    for (auto it = from ? m_entries.lower_bound(*from) : m_entries.begin(); it != m_entries.end(); ++it)
        if (!visit(it->first, readable(it->first, it->second)))
            return it->first;
    return std::nullopt;
}

// close() empties the entries, so a closed box answers nullopt here instead of throwing.
std::optional<RecordValue> Box::get(const BoxKey& key) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return readable(key, it->second);
}

// Writes one frame at the end of the good data; no valueBytes means a deletion. Memory, size and
// frame count change only after the sync, so a failed write leaves them as they were.
void Box::append(const BoxKey& key, const std::optional<QByteArray>& valueBytes, std::optional<RecordValue> value)
{
    ensureOpen();
    const QByteArray frame = BoxFrame::encode(key, valueBytes);
    const qint64 at = m_size;
    if (!m_file.seek(at) || m_file.write(frame) != frame.size() || !syncFile(m_file)) {
        // Taken before resize(), which can reset the file's error text.
        const QString why = m_file.errorString();
        m_file.resize(at); // drop a partly written frame so later frames follow the last good one
        throw AppError(QStringLiteral("Impossibile scrivere nell'archivio \"%1\": %2").arg(m_name, why));
    }
    m_size += frame.size();
    ++m_frameCount;
    noteKey(key);
    if (value)
        m_entries.insert_or_assign(key, Entry{at, frame.size(), std::move(value), {}});
    else
        m_entries.erase(key);
}

void Box::put(const BoxKey& key, const RecordValue& value)
{
    ensureOpen();
    RecordWriter writer(m_store.adapters());
    writer.writeValue(value);
    // Kept in memory exactly as a later open will read it back.
    RecordReader reader(m_store.adapters(), writer.bytes());
    // The value is decoded before append() starts, so one that cannot be read back throws with
    // nothing written.
    append(key, writer.bytes(), reader.readValue());
    maybeCompact();
    emit changed();
}

quint32 Box::add(const RecordValue& value)
{
    ensureOpen();
    // Checked before adding one, so the key cannot wrap round to 0: a highest key of 41 gives 42,
    // while 4294967295 throws.
    if (m_highestIntKey >= qint64(std::numeric_limits<quint32>::max()))
        throw AppError(QStringLiteral("L'archivio \"%1\" non ha più chiavi libere").arg(m_name));
    const auto key = quint32(m_highestIntKey + 1);
    put(key, value);
    return key;
}

void Box::remove(const BoxKey& key)
{
    ensureOpen();
    // Removing an absent key writes no frame and emits no signal.
    if (!containsKey(key))
        return;
    append(key, std::nullopt, std::nullopt);
    maybeCompact();
    emit changed();
}

void Box::maybeCompact()
{
    const qint64 dead = deadFrames();
    // Both limits must be passed. 61 dead frames compact a box of 406 entries (6100 > 6090) but
    // not one of 407 (6100 <= 6105).
    if (dead <= CompactionMinDead || dead * 100 <= qint64(length()) * CompactionDeadPercent)
        return;
    try {
        compact();
    } catch (const std::exception& e) {
        // The change itself is safely written; the file just stays longer.
        qCWarning(lcStorage, "Compattazione dell'archivio \"%s\" non riuscita: %s", qPrintable(m_name), e.what());
    }
}

// Copies the frames as raw bytes in file order, without decoding, so unreadable values are carried
// over unchanged. Old versions and delete frames have no entry and are left behind.
void Box::compact()
{
    ensureOpen();
    std::vector<Entry*> live;
    live.reserve(m_entries.size());
    for (auto& [key, entry] : m_entries)
        live.push_back(&entry);
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });

    QByteArray compacted;
    // New offsets are held apart until the replacement has succeeded; until then the entries must
    // keep pointing into the old file.
    std::vector<qint64> offsets;
    offsets.reserve(live.size());
    for (const Entry* entry : live) {
        if (!m_file.seek(entry->offset))
            throw AppError(m_file.errorString());
        const QByteArray frame = m_file.read(entry->size);
        if (frame.size() != entry->size)
            throw AppError(QStringLiteral("lettura del frame all'offset %1 non riuscita").arg(entry->offset));
        offsets.push_back(compacted.size());
        compacted.append(frame);
    }

    const QString compactPath = path(".compact");
    QFile out(compactPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(compacted) != compacted.size()
        || !syncFile(out)) {
        const QString why = out.errorString();
        out.close();
        QFile::remove(compactPath);
        throw AppError(why);
    }
    out.close();

    // The replace is atomic: after a crash either the old or the compacted
    // file is in place, and a leftover compaction file beside
    // an intact data file is discarded on the next open.
    m_file.close();
    QString why;
    const bool renamed = DurableFile::replaceFile(compactPath, filePath(), &why);
    if (!renamed)
        QFile::remove(compactPath);
    else
        syncDirectory(m_directory);
    // Reopened whether or not the replace worked, so after a failed one the box goes on with its
    // old file and offsets.
    if (!m_file.open(QIODevice::ReadWrite))
        throw AppError(QStringLiteral("Impossibile riaprire l'archivio \"%1\": %2").arg(m_name, m_file.errorString()));
    if (!renamed)
        throw AppError(why);

    for (size_t i = 0; i < live.size(); ++i)
        live[i]->offset = offsets[i];
    m_size = compacted.size();
    m_frameCount = int(live.size());
}

// The file is closed before the lock is released, so the next holder does not meet this handle. It
// can run more than once, as the destructor calls it again.
void Box::close()
{
    m_file.close();
    m_lock.unlock();
    m_entries.clear();
    m_size = 0;
    m_frameCount = 0;
}

// ---- RecordStore ----

RecordStore::RecordStore() = default;

RecordStore::~RecordStore()
{
    // Boxes refer back to this store for its adapters, so they are destroyed while its members
    // still exist.
    closeAll();
}

void RecordStore::init(const QString& directory)
{
    m_directory = directory;
}

// Needed before openBox(): values are decoded while a box opens, and reads do not try again later.
void RecordStore::registerAdapter(std::shared_ptr<const RecordAdapterBase> adapter)
{
    m_adapters.add(std::move(adapter));
}

Box& RecordStore::openBox(const QString& name)
{
    // The name becomes part of the file names, so the pattern keeps out path separators and dots.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!validName.match(name).hasMatch())
        throw AppError(QStringLiteral("Nome di archivio non valido: ") + name);
    if (m_directory.isEmpty())
        throw AppError(QStringLiteral("L'archivio dei record non è inizializzato"));
    if (box(name))
        throw BoxLockedError(QStringLiteral("L'archivio \"%1\" è già aperto.").arg(name));
    std::unique_ptr<Box> opened(new Box(*this, m_directory, name));
    opened->open();
    Box& result = *opened;
    // Stored only once open() has succeeded. A closed Box still held under this name is destroyed
    // here, which ends references to it.
    m_boxes[name] = std::move(opened);
    return result;
}

Box* RecordStore::box(const QString& name) const
{
    auto it = m_boxes.find(name);
    return it != m_boxes.end() && it->second->isOpen() ? it->second.get() : nullptr;
}

void RecordStore::closeBox(const QString& name)
{
    // Destroying the Box closes its file and frees its lock; references from openBox() are
    // dangling afterwards.
    m_boxes.erase(name);
}

void RecordStore::closeAll()
{
    m_boxes.clear();
}
