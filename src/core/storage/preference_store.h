#pragma once

#include "common/app_error.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QSqlDatabase;

// A string list that keeps the stored JSON text of each of its elements, so
// that a long list changed in one place (the queue of unsent receipts) is
// written without encoding the others again. text() is exactly the text
// setStringList(values()) stores.
class EncodedStringList
{
public:
    EncodedStringList() = default;
    explicit EncodedStringList(const QStringList& values);

    const QStringList& values() const { return m_values; }
    int size() const { return int(m_values.size()); }
    void append(const QString& value);
    void replace(int index, const QString& value);
    void removeAt(int index);
    void clear();
    // The JSON array, compact, as the store writes a string list.
    QString text() const;

private:
    QStringList m_values;
    QStringList m_pieces; // each element as a JSON string, quoted and escaped
    qsizetype m_length = 0; // the pieces' total length
};

// The preference store: typed values under string keys, kept in one SQLite
// table that support staff can read with the sqlite3 tool:
//
//   prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL)
//
// type is string, bool, int, double or stringList; bool is stored as
// true/false, int in decimal, double in its shortest round-trip form and
// stringList as a JSON array. Reads come from an in-memory copy; every change
// is committed (WAL, synchronous=FULL) before the call returns, except the
// lazy writes below, which are committed soon after. Reading a key
// with another type than the stored one throws AppError.
//
// A row whose type or value does not decode is left out of the typed reads
// but kept as it is: storedRow() and unreadableKeys() show it, and only a
// set or remove of its key replaces it.
class PreferenceStore
{
public:
    using Value = std::variant<QString, bool, qint64, double, QStringList>;
    enum class Type { String, Bool, Int, Double, StringList };

    // Throws DamagedStoreError when the file is not a readable SQLite
    // database (truncated, overwritten, failing its integrity check), and
    // AppError on any other failure to open it.
    explicit PreferenceStore(const QString& filePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Where the application keeps its store: <app data>/prefs.sqlite.
    static QString defaultPath();

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);
    // The same value, with its text made from the elements' kept encodings.
    void setEncodedStringList(const QString& key, const EncodedStringList& value);
    // Several texts in one transaction: all are committed together (one disk
    // sync), or none is and the store is unchanged.
    void setStrings(const QList<QPair<QString, QString>>& values);
    // Large texts that may reach the disk a little later (the catalogue). The
    // memory copy takes them at once, so a read (keys, contains, storedRow)
    // sees them; a helper thread commits them on a connection of its own,
    // fully synced, in the order they were made, as soon as it can (within
    // LazySyncMs unless the disk is slower). Every other write first waits
    // for the lazy ones made before it, so the file never holds a later write
    // without an earlier one. A lazy commit that fails puts the memory copy
    // of its keys back to what the file holds, drops the lazy writes queued
    // after it, and tells the failure listeners on this thread. Inside a
    // transaction this is setStrings. The takings, the journals and the queue
    // never go this way.
    void setStringsLazily(const QList<QPair<QString, QString>>& values);
    // Waits until every lazy write made so far is on disk (or has failed; the
    // memory copy is then back to the file and the listeners are told on the
    // next turn). Every other write does this first.
    void settleLazyWrites();
    // listener(error) runs on this thread after a lazy commit failed and the
    // memory copy went back to the file, for as long as owner lives. One
    // listener per owner: adding again replaces it.
    void setLazyFailureListener(QObject* owner, std::function<void(const QString& error)> listener);
    static constexpr int LazySyncMs = 100;

    // Groups every write made while it lives into one SQLite transaction:
    // commit() makes them durable together; without commit() (an exception,
    // a crash) none of them is kept, on disk or in memory. Transactions do
    // not nest: a second one while one is open throws.
    //
    // A transaction never spans a suspension point: in builds with the guard
    // (Debug, or LIRENZA_TRANSACTION_GUARD) the event loop running while one
    // is open is a fatal error.
    class Transaction
    {
    public:
        explicit Transaction(PreferenceStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        void close();

        PreferenceStore& m_store;
        bool m_done = false;
        // Shared with the guard's check on the event loop.
        std::shared_ptr<bool> m_open;
    };

    // Whether the guard is compiled in.
    static bool transactionGuardArmed();
    // What the guard does when it fires (default: qFatal with the message).
    // Tests replace it to see the guard fire without ending the process.
    using GuardHandler = void (*)(const char* message);
    static GuardHandler setTransactionGuardHandler(GuardHandler handler);

    bool contains(const QString& key) const;
    std::optional<Type> typeOf(const QString& key) const;
    QStringList keys() const;
    void remove(const QString& key);
    void clear();

    // A row as the file holds it: its type name and value text.
    struct StoredRow {
        QString type;
        QString value;
    };
    // The row of key as stored, readable or not; nullopt when absent.
    std::optional<StoredRow> storedRow(const QString& key) const;
    // Keys whose rows were present at open but did not decode.
    QStringList unreadableKeys() const;
    // Writes a row exactly as given, whether it decodes or not: the way to
    // write back a value that is only partly readable without changing the
    // parts that are not. A row that decodes reads like any other.
    void setStoredRow(const QString& key, const StoredRow& row);

    // Writes data kept in tables of its own (see Schema) for the given keys:
    // body runs on the store's connection, inside the open transaction or in
    // one of its own that is committed, fully synced, before this returns
    // (nothing of it is kept when body throws). From then on the keys read
    // as the view builds them from the tables, and their key/value rows, if
    // any, are gone. A later set or remove of such a key writes its row
    // again, and the tables no longer show through it.
    void writeTables(const QStringList& keys, const std::function<void(QSqlDatabase& db)>& body);
    // Whether a transaction is open, how many were opened, and how many of
    // them ended without their commit: what a writer of rows needs to know
    // whether the rows it wrote inside one are on disk.
    bool inTransaction() const { return m_inTransaction; }
    quint64 transactionsOpened() const { return m_transactionsOpened; }
    quint64 rollbacks() const { return m_rollbacks; }
    // Whether the key is currently read from the tables.
    bool isTableKey(const QString& key) const { return m_tableKeys.contains(key); }
    // The store's connection, for reading those tables (never for writing:
    // see writeTables).
    QSqlDatabase database() const;

    QString filePath() const { return m_path; }
    // Deletes a store's file with its WAL companions (a damaged store being
    // replaced by a new one; its copy must already be made).
    static void removeFiles(const QString& filePath);

    static QString typeName(Type type);

private:
    class LazyWriter;

    void open();
    void commitStrings(const QList<QPair<QString, QString>>& values);
    void write(const QString& key, Value value);
    // text: value as stored.
    void write(const QString& key, Value value, const QString& text);
    void writeRow(const QString& key, const Value& value);
    void writeText(const QString& key, const QString& type, const QString& text);
    template <typename T> std::optional<T> get(const QString& key, Type expected) const;
    // The text the view builds for a table key.
    QString tableText(const QString& key) const;
    // The key's text comes from its row again.
    void dropTableKey(const QString& key);

    void remember(const QString& key);
    // Puts the keys of failed lazy commits back to what the file holds and
    // tells the listeners, at once or on the next turn of the event loop.
    void takeLazyFailure(bool notifyNow);

    QString m_path;
    QString m_connection;
    QHash<QString, Value> m_cache;
    QHash<QString, StoredRow> m_unreadable;
    QSet<QString> m_tableKeys;
    quint64 m_transactionsOpened = 0;
    quint64 m_rollbacks = 0;
    std::optional<QSet<QString>> m_tableKeysBefore; // while a transaction is open
    // While a transaction is open: the values the touched keys had before it.
    bool m_inTransaction = false;
    QHash<QString, std::optional<Value>> m_before;
    QHash<QString, std::optional<StoredRow>> m_unreadableBefore;
    std::unique_ptr<LazyWriter> m_lazy;
    std::unique_ptr<QObject> m_lazyContext; // the helper's calls land here, on this thread
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QString&)>>> m_lazyListeners;
};

// The preference file is damaged: SQLite cannot read it as a database.
class DamagedStoreError : public AppError
{
public:
    using AppError::AppError;
};
