#pragma once

#include "common/app_error.h"
#include "platform/file_lock.h"
#include "record_adapter.h"
#include "record_value.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Opening a box that another opener holds: another process (a second
// Lirenza) or a second open in this one.
class BoxLockedError : public AppError
{
public:
    using AppError::AppError;
};

class RecordStore;

// A box: typed values under integer or text keys, kept in one append-only
// file "<name>.box" of frames (see box_frame.h). For each key the last frame
// wins; a frame without a value deletes its key. Beside it, "<name>.lock" is
// held locked while the box is open, and "<name>.compact" exists only while a
// compaction runs.
//
// Opening a file with a damaged frame first copies it aside (damaged_copy.h),
// then reads on from the next frame whose check sum holds; when such frames
// exist the file is compacted, otherwise it is truncated at the damage.
//
// Every change is one frame appended and synced to disk before the call
// returns. When more than 60 frames of the file are dead (superseded values
// and deletion frames) and they exceed 15 % of the live entries, the live
// frames are copied in file order to the compaction file, which then
// atomically replaces the data file.
class Box : public QObject
{
    Q_OBJECT
public:
    ~Box() override;

    QString name() const { return m_name; }
    QString filePath() const;
    bool isOpen() const { return m_file.isOpen(); }

    int length() const { return int(m_entries.size()); }
    bool containsKey(const BoxKey& key) const { return m_entries.count(key) > 0; }
    // Keys in store order: integer keys ascending, then text keys ascending.
    QList<BoxKey> keys() const;
    // Values in store order. Throws AppError when a stored value cannot be read.
    QList<RecordValue> values() const;
    // Every value with its key, in store order, without copying them; throws
    // AppError at a value that cannot be read.
    void forEachValue(const std::function<void(const BoxKey&, const RecordValue&)>& visit) const;
    // The same a part at a time: from the first key not below from (the
    // first key when none) while visit returns true. Returns the key whose
    // value visit declined, to go on from there; none once every value was
    // visited.
    std::optional<BoxKey> forEachValueFrom(
        const std::optional<BoxKey>& from, const std::function<bool(const BoxKey&, const RecordValue&)>& visit) const;
    // nullopt when the key is absent; throws AppError when its value cannot be read.
    std::optional<RecordValue> get(const BoxKey& key) const;

    void put(const BoxKey& key, const RecordValue& value);
    // Stores the value under a new integer key, one above the highest integer
    // key seen (the first is 0), and returns the key.
    quint32 add(const RecordValue& value);
    // Writes a deletion frame; nothing happens when the key is absent.
    void remove(const BoxKey& key);

    // Frames in the file that no longer carry a live entry.
    int deadFrames() const { return m_frameCount - length(); }
    void compact();
    void close();

signals:
    // After every put, add and remove.
    void changed();

private:
    friend class RecordStore;
    struct Entry {
        qint64 offset = 0;
        qint64 size = 0;
        std::optional<RecordValue> value;
        QString error; // why the value could not be read
    };

    Box(const RecordStore& store, QString directory, QString name);
    void open();
    void recoverCompaction();
    void readFrames();
    void keepDamagedCopy();
    void noteKey(const BoxKey& key);
    void append(const BoxKey& key, const std::optional<QByteArray>& valueBytes, std::optional<RecordValue> value);
    void maybeCompact();
    const RecordValue& readable(const BoxKey& key, const Entry& entry) const;
    void ensureOpen() const;
    QString path(const char* suffix) const;

    const RecordStore& m_store;
    QString m_directory;
    QString m_name;
    QFile m_file;
    FileLock m_lock;
    std::map<BoxKey, Entry> m_entries;
    qint64 m_size = 0;
    int m_frameCount = 0;
    qint64 m_highestIntKey = -1;
};

// The typed record store: a folder of boxes and the adapters by which their
// records are read and written. The start sequence opens the application's
// store in the documents folder, with the "clients" box open for the life of
// the process, and hands it to the app context.
class RecordStore
{
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The folder that holds the box files; created when missing.
    void init(const QString& directory);
    QString directory() const { return m_directory; }

    void registerAdapter(std::shared_ptr<const RecordAdapterBase> adapter);
    const AdapterRegistry& adapters() const { return m_adapters; }

    // Opens the box, reading its file. Box names are letters, digits, "_" and
    // "-". Throws BoxLockedError when the box is already open (in this or
    // another process), AppError on any other failure.
    Box& openBox(const QString& name);
    // The open box of that name, or nullptr.
    Box* box(const QString& name) const;
    void closeBox(const QString& name);
    void closeAll();

private:
    QString m_directory;
    AdapterRegistry m_adapters;
    std::map<QString, std::unique_ptr<Box>> m_boxes;
};
