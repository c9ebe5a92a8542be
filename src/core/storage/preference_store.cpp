#include "preference_store.h"

#ifdef LIRENZA_TEST_HOOKS
#include "commit_hook.h"
#endif

#include "common/app_error.h"
#include "schema.h"
#include "storage_log.h"
#include "storage_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// After each durable commit; test builds tell the commit hook.
void committed([[maybe_unused]] const QStringList& keys)
{
#ifdef LIRENZA_TEST_HOOKS
    CommitHook::committed(keys);
#endif
}
} // namespace

namespace
{
void fatalGuard(const char* message)
{
    qFatal("%s", message);
}

PreferenceStore::GuardHandler& guardHandler()
{
    static PreferenceStore::GuardHandler handler = fatalGuard;
    return handler;
}

// A zero timer runs only when control is back in the event loop: if the
// transaction that posted it is still open then, a suspension (or a nested
// loop) happened inside it.
[[maybe_unused]] void watchTransaction(const std::shared_ptr<bool>& open)
{
    if (!qApp)
        return;
    QTimer::singleShot(0, qApp, [open] {
        if (*open)
            guardHandler()("PreferenceStore::Transaction open while the event loop runs: "
                           "a transaction must not span a co_await or a nested event loop");
    });
}

PreferenceStore::Type typeOfValue(const PreferenceStore::Value& v)
{
    return static_cast<PreferenceStore::Type>(v.index());
}

QString shortestDouble(double d)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// One element of a string list as the list's JSON text holds it.
QString encodedElement(const QString& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.constData() + 1, array.size() - 2);
}

QString encode(const PreferenceStore::Value& v)
{
    switch (typeOfValue(v)) {
    case PreferenceStore::Type::String:
        return std::get<QString>(v);
    case PreferenceStore::Type::Bool:
        return std::get<bool>(v) ? QStringLiteral("true") : QStringLiteral("false");
    case PreferenceStore::Type::Int:
        return QString::number(std::get<qint64>(v));
    case PreferenceStore::Type::Double:
        return shortestDouble(std::get<double>(v));
    case PreferenceStore::Type::StringList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(std::get<QStringList>(v))).toJson(QJsonDocument::Compact));
    }
    return {};
}

std::optional<PreferenceStore::Type> parseType(const QString& name)
{
    for (auto t : {PreferenceStore::Type::String, PreferenceStore::Type::Bool, PreferenceStore::Type::Int,
             PreferenceStore::Type::Double, PreferenceStore::Type::StringList})
        if (PreferenceStore::typeName(t) == name)
            return t;
    return std::nullopt;
}

std::optional<PreferenceStore::Value> decode(PreferenceStore::Type type, const QString& text)
{
    bool ok = true;
    switch (type) {
    case PreferenceStore::Type::String:
        return PreferenceStore::Value(text);
    case PreferenceStore::Type::Bool:
        if (text == QLatin1String("true"))
            return PreferenceStore::Value(true);
        if (text == QLatin1String("false"))
            return PreferenceStore::Value(false);
        return std::nullopt;
    case PreferenceStore::Type::Int: {
        const qint64 n = text.toLongLong(&ok);
        return ok ? std::optional(PreferenceStore::Value(n)) : std::nullopt;
    }
    case PreferenceStore::Type::Double: {
        const double d = text.toDouble(&ok);
        return ok ? std::optional(PreferenceStore::Value(d)) : std::nullopt;
    }
    case PreferenceStore::Type::StringList: {
        const auto doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isArray())
            return std::nullopt;
        QStringList list;
        for (const auto& item : doc.array()) {
            if (!item.isString())
                return std::nullopt;
            list << item.toString();
        }
        return PreferenceStore::Value(list);
    }
    }
    return std::nullopt;
}

void check(QSqlQuery& q, bool ok)
{
    if (!ok)
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + q.lastError().text());
}

// While opening, SQLite's "corrupt" and "not a database" answers mean the
// file itself is damaged; anything else (no permission, disk error) is not.
void checkOpening(QSqlQuery& q, bool ok)
{
    if (ok)
        return;
    const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
    constexpr int SqliteCorrupt = 11;
    constexpr int SqliteNotADatabase = 26;
    const QString text = QStringLiteral("Errore del database delle preferenze: ") + q.lastError().text();
    if (code == SqliteCorrupt || code == SqliteNotADatabase)
        throw DamagedStoreError(text);
    throw AppError(text);
}
} // namespace

EncodedStringList::EncodedStringList(const QStringList& values)
{
    for (const QString& value : values)
        append(value);
}

void EncodedStringList::append(const QString& value)
{
    m_values.append(value);
    m_pieces.append(encodedElement(value));
    m_length += m_pieces.last().size();
}

void EncodedStringList::replace(int index, const QString& value)
{
    m_length -= m_pieces.at(index).size();
    m_values[index] = value;
    m_pieces[index] = encodedElement(value);
    m_length += m_pieces.at(index).size();
}

void EncodedStringList::removeAt(int index)
{
    m_length -= m_pieces.at(index).size();
    m_values.removeAt(index);
    m_pieces.removeAt(index);
}

void EncodedStringList::clear()
{
    m_values.clear();
    m_pieces.clear();
    m_length = 0;
}

QString EncodedStringList::text() const
{
    // The compact writer puts nothing but commas between the elements.
    QString text;
    text.reserve(m_length + m_pieces.size() + 2);
    text += QLatin1Char('[');
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += m_pieces.at(i);
    }
    text += QLatin1Char(']');
    return text;
}

const QString kUpsert = QStringLiteral("INSERT INTO pref_values(key, type, value) VALUES(?, ?, ?) "
                                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");

// Commits the lazy writes on a thread and an SQLite connection of its own, in
// the order they were made, so that the UI thread never waits for their
// encoding, their pages or the disk. The store's own connection writes only
// once this one is idle (settle first), so the two never contend for the
// file and a business commit never reaches the disk ahead of a lazy one.
class PreferenceStore::LazyWriter
{
public:
    struct Failure {
        QString error;
        QStringList keys;
    };

    LazyWriter(QString path, std::function<void()> failed)
        : m_path(std::move(path))
        , m_failed(std::move(failed))
        , m_thread([this] { run(); })
    {
    }
    // What is queued is still committed before the thread ends.
    ~LazyWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void enqueue(const QList<QPair<QString, QString>>& values)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.append(values);
        }
        m_wake.notify_one();
    }
    void settle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_pending.isEmpty() && !m_busy; });
    }
    std::optional<Failure> takeFailure()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_failure, std::nullopt);
    }

private:
    void run()
    {
        const QString name = QStringLiteral("lazy-prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        bool opened = false;
        for (;;) {
            QList<QPair<QString, QString>> batch;
            bool dropped = false;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_pending.isEmpty() || m_stop; });
                if (m_pending.isEmpty())
                    break;
                batch.swap(m_pending);
                // After a failure nothing later may reach the file before the
                // store has put its memory copy back: the file keeps a prefix.
                dropped = m_failure.has_value();
                m_busy = !dropped;
                if (dropped)
                    addFailedKeys(batch);
            }
            if (dropped) {
                m_idle.notify_all();
                continue;
            }
            QString error;
            if (!opened) {
                // A file that cannot be opened now fails this batch; the next
                // one tries afresh.
                error = open(name);
                opened = error.isEmpty();
                if (!opened)
                    closeConnection(name);
            }
            const QStringList keys = distinctKeys(batch);
            if (error.isEmpty())
                error = commit(name, batch);
            if (error.isEmpty())
                committed(keys);
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
                if (!error.isEmpty()) {
                    m_failure = Failure{error, {}};
                    addFailedKeys(batch);
                }
            }
            m_idle.notify_all();
            if (!error.isEmpty()) {
                qCWarning(lcStorage, "Preferenze: scrittura differita non riuscita: %s", qPrintable(error));
                m_failed();
            }
        }
        if (opened)
            closeConnection(name);
    }

    static void closeConnection(const QString& name)
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    QString open(const QString& name)
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_path);
        if (!db.open())
            return db.lastError().text();
        QSqlQuery q(db);
        // Only the store's connection, reading back after a failure or
        // checkpointing, can hold this one up, and never for long.
        if (!q.exec(QStringLiteral("PRAGMA busy_timeout=10000")))
            return q.lastError().text();
        for (const QString& pragma : Schema::connectionPragmas())
            if (!q.exec(pragma))
                return q.lastError().text();
        return {};
    }

    // Keys in the order of their first write (what the commit hook reports).
    static QStringList distinctKeys(const QList<QPair<QString, QString>>& batch)
    {
        QStringList keys;
        QSet<QString> seen;
        for (const auto& [key, text] : batch)
            if (!seen.contains(key)) {
                seen.insert(key);
                keys << key;
            }
        return keys;
    }

    void addFailedKeys(const QList<QPair<QString, QString>>& batch)
    {
        for (const auto& [key, text] : batch)
            if (!m_failure->keys.contains(key))
                m_failure->keys << key;
    }

    // One transaction for the whole batch; a key written more than once in
    // it is written once, with its last text.
    static QString commit(const QString& name, const QList<QPair<QString, QString>>& batch)
    {
        auto db = QSqlDatabase::database(name, false);
        if (!db.transaction())
            return db.lastError().text();
        QSet<QString> seen;
        QSqlQuery q(db);
        if (!q.prepare(kUpsert)) {
            const QString error = q.lastError().text();
            db.rollback();
            return error;
        }
        for (auto it = batch.crbegin(); it != batch.crend(); ++it) {
            if (seen.contains(it->first))
                continue;
            seen.insert(it->first);
            q.addBindValue(it->first);
            q.addBindValue(QStringLiteral("string"));
            // A null QString would reach SQLite as NULL; it is stored as the empty text.
            q.addBindValue(it->second.isNull() ? QStringLiteral("") : it->second);
            if (!q.exec()) {
                const QString error = q.lastError().text();
                q.finish();
                db.rollback();
                return error;
            }
        }
        q.finish();
        if (!db.commit()) {
            const QString error = db.lastError().text();
            db.rollback();
            return error;
        }
        return {};
    }

    const QString m_path;
    const std::function<void()> m_failed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<QPair<QString, QString>> m_pending;
    bool m_busy = false;
    bool m_stop = false;
    std::optional<Failure> m_failure;
    std::thread m_thread; // last: starts once the rest is built
};

QString PreferenceStore::typeName(Type type)
{
    switch (type) {
    case Type::String:
        return QStringLiteral("string");
    case Type::Bool:
        return QStringLiteral("bool");
    case Type::Int:
        return QStringLiteral("int");
    case Type::Double:
        return QStringLiteral("double");
    case Type::StringList:
        return QStringLiteral("stringList");
    }
    return {};
}

PreferenceStore::PreferenceStore(const QString& filePath)
    : m_path(filePath)
    , m_connection(QStringLiteral("prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    StoragePaths::ensureDir(QFileInfo(filePath).absolutePath());
    try {
        open();
    } catch (...) {
        // The destructor does not run for a refused store: let go of the file here.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

void PreferenceStore::open()
{
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open())
        throw AppError(QStringLiteral("Impossibile aprire le preferenze: ") + db.lastError().text());
    QSqlQuery q(db);
    for (const QString& pragma : Schema::connectionPragmas())
        checkOpening(q, q.exec(pragma));
    // A damaged file must be recognised now, before anything reads or writes
    // it: the whole file is small, and a full read costs little at start.
    checkOpening(q, q.exec(QStringLiteral("PRAGMA quick_check")));
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    checkOpening(q, !q.lastError().isValid());
    if (problems != QStringList{QStringLiteral("ok")})
        throw DamagedStoreError(
            QStringLiteral("Il file delle preferenze è danneggiato: ") + problems.join(QStringLiteral("; ")));
    q.finish();
    Schema::migrate(db);
    checkOpening(q, q.exec(QStringLiteral("SELECT key FROM table_keys")));
    while (q.next())
        m_tableKeys.insert(q.value(0).toString());
    checkOpening(q, !q.lastError().isValid());
    checkOpening(q, q.exec(QStringLiteral("SELECT key, type, value FROM pref_values")));
    while (q.next()) {
        const QString key = q.value(0).toString();
        const StoredRow row{q.value(1).toString(), q.value(2).toString()};
        const auto type = parseType(row.type);
        const auto value = type ? decode(*type, row.value) : std::nullopt;
        if (!value) {
            qCWarning(lcStorage, "Preferenze: valore illeggibile per la chiave %s, ignorato", qPrintable(key));
            m_unreadable.insert(key, row);
            continue;
        }
        m_cache.insert(key, *value);
    }
    checkOpening(q, !q.lastError().isValid());
    q.finish();
    m_lazyContext = std::make_unique<QObject>();
    QPointer<QObject> context = m_lazyContext.get();
    m_lazy = std::make_unique<LazyWriter>(m_path, [this, context] {
        // From the helper thread: the store answers on its own thread.
        QMetaObject::invokeMethod(
            context, [this] { takeLazyFailure(true); }, Qt::QueuedConnection);
    });
}

PreferenceStore::~PreferenceStore()
{
    // The lazy writes still queued are committed before the file closes; a
    // failure among them has been logged by the helper.
    m_lazy.reset();
    m_lazyContext.reset();
    {
        auto db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString PreferenceStore::defaultPath()
{
    return StoragePaths::appDataDir() + QStringLiteral("/prefs.sqlite");
}

QSqlDatabase PreferenceStore::database() const
{
    return QSqlDatabase::database(m_connection);
}

QString PreferenceStore::tableText(const QString& key) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT value FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    check(q, q.exec());
    return q.next() ? q.value(0).toString() : QString();
}

void PreferenceStore::dropTableKey(const QString& key)
{
    if (!m_tableKeys.contains(key))
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM table_keys WHERE key = ?"));
    q.addBindValue(key);
    check(q, q.exec());
    m_tableKeys.remove(key);
}

void PreferenceStore::writeTables(const QStringList& keys, const std::function<void(QSqlDatabase&)>& body)
{
    settleLazyWrites();
    auto db = QSqlDatabase::database(m_connection);
    const bool own = !m_inTransaction;
    if (own && !db.transaction())
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + db.lastError().text());
    try {
        body(db);
        QSqlQuery q(db);
        for (const QString& key : keys) {
            if (m_cache.contains(key) || m_unreadable.contains(key)) {
                q.prepare(QStringLiteral("DELETE FROM pref_values WHERE key = ?"));
                q.addBindValue(key);
                check(q, q.exec());
            }
            if (!m_tableKeys.contains(key)) {
                q.prepare(QStringLiteral("INSERT INTO table_keys(key) VALUES(?)"));
                q.addBindValue(key);
                check(q, q.exec());
            }
        }
        if (own && !db.commit())
            throw AppError(QStringLiteral("Errore del database delle preferenze: ") + db.lastError().text());
    } catch (...) {
        if (own)
            db.rollback();
        throw;
    }
    for (const QString& key : keys) {
        remember(key);
        if (m_inTransaction && !m_unreadableBefore.contains(key)) {
            const auto it = m_unreadable.constFind(key);
            m_unreadableBefore.insert(key, it == m_unreadable.constEnd() ? std::nullopt : std::optional(*it));
        }
        m_cache.remove(key);
        m_unreadable.remove(key);
        m_tableKeys.insert(key);
    }
    if (own)
        committed(keys);
}

template <typename T> std::optional<T> PreferenceStore::get(const QString& key, Type expected) const
{
    if (m_tableKeys.contains(key)) {
        if (expected != Type::String)
            throw AppError(QStringLiteral("La preferenza \"%1\" è di tipo %2, non %3")
                               .arg(key, typeName(Type::String), typeName(expected)));
        if constexpr (std::is_same_v<T, QString>)
            return tableText(key);
        else
            return std::nullopt;
    }
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    if (typeOfValue(*it) != expected)
        throw AppError(QStringLiteral("La preferenza \"%1\" è di tipo %2, non %3")
                           .arg(key, typeName(typeOfValue(*it)), typeName(expected)));
    return std::get<T>(*it);
}

std::optional<QString> PreferenceStore::getString(const QString& key) const
{
    return get<QString>(key, Type::String);
}
std::optional<bool> PreferenceStore::getBool(const QString& key) const
{
    return get<bool>(key, Type::Bool);
}
std::optional<qint64> PreferenceStore::getInt(const QString& key) const
{
    return get<qint64>(key, Type::Int);
}
std::optional<double> PreferenceStore::getDouble(const QString& key) const
{
    return get<double>(key, Type::Double);
}
std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const
{
    return get<QStringList>(key, Type::StringList);
}

void PreferenceStore::setString(const QString& key, const QString& value)
{
    write(key, value);
}
void PreferenceStore::setBool(const QString& key, bool value)
{
    write(key, value);
}
void PreferenceStore::setInt(const QString& key, qint64 value)
{
    write(key, value);
}
void PreferenceStore::setDouble(const QString& key, double value)
{
    write(key, value);
}
void PreferenceStore::setStringList(const QString& key, const QStringList& value)
{
    write(key, value);
}

void PreferenceStore::setEncodedStringList(const QString& key, const EncodedStringList& value)
{
    write(key, value.values(), value.text());
}

void PreferenceStore::writeRow(const QString& key, const Value& value)
{
    writeText(key, typeName(typeOfValue(value)), encode(value));
}

void PreferenceStore::writeText(const QString& key, const QString& type, const QString& text)
{
    settleLazyWrites();
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(kUpsert);
    q.addBindValue(key);
    q.addBindValue(type);
    // A null QString would reach SQLite as NULL; it is stored as the empty text.
    q.addBindValue(text.isNull() ? QStringLiteral("") : text);
    check(q, q.exec());
    dropTableKey(key);
}

void PreferenceStore::setStoredRow(const QString& key, const StoredRow& row)
{
    const auto type = parseType(row.type);
    const auto value = type ? decode(*type, row.value) : std::nullopt;
    if (value) {
        write(key, *value);
        return;
    }
    writeText(key, row.type, row.value);
    remember(key);
    if (m_inTransaction && !m_unreadableBefore.contains(key)) {
        const auto it = m_unreadable.constFind(key);
        m_unreadableBefore.insert(key, it == m_unreadable.constEnd() ? std::nullopt : std::optional(*it));
    }
    m_cache.remove(key);
    m_unreadable.insert(key, row);
}

void PreferenceStore::remember(const QString& key)
{
    if (!m_inTransaction || m_before.contains(key))
        return;
    const auto it = m_cache.constFind(key);
    m_before.insert(key, it == m_cache.constEnd() ? std::nullopt : std::optional<Value>(*it));
}

void PreferenceStore::write(const QString& key, Value value)
{
    const QString text = encode(value);
    write(key, std::move(value), text);
}

void PreferenceStore::write(const QString& key, Value value, const QString& text)
{
    writeText(key, typeName(typeOfValue(value)), text);
    remember(key);
    m_cache.insert(key, std::move(value));
    if (!m_inTransaction) {
        m_unreadable.remove(key);
        committed({key});
    }
}

void PreferenceStore::setStrings(const QList<QPair<QString, QString>>& values)
{
    if (values.isEmpty())
        return;
    if (m_inTransaction) {
        for (const auto& [key, text] : values)
            write(key, Value(text));
        return;
    }
    commitStrings(values);
}

void PreferenceStore::setStringsLazily(const QList<QPair<QString, QString>>& values)
{
    if (values.isEmpty())
        return;
    // A key read from the tables changes to its row at once, never later.
    const bool tableKey
        = std::any_of(values.cbegin(), values.cend(), [this](const auto& v) { return m_tableKeys.contains(v.first); });
    if (m_inTransaction || tableKey) {
        setStrings(values);
        return;
    }
    for (const auto& [key, text] : values) {
        m_cache.insert(key, Value(text));
        m_unreadable.remove(key);
    }
    m_lazy->enqueue(values);
}

void PreferenceStore::settleLazyWrites()
{
    takeLazyFailure(false);
}

void PreferenceStore::setLazyFailureListener(QObject* owner, std::function<void(const QString&)> listener)
{
    std::erase_if(m_lazyListeners, [owner](const auto& l) { return l.first.isNull() || l.first == owner; });
    m_lazyListeners.emplace_back(owner, std::move(listener));
}

void PreferenceStore::takeLazyFailure(bool notifyNow)
{
    if (!m_lazy)
        return;
    // Whatever is still queued may touch the same keys: the file is read
    // once the helper is done with all of it.
    m_lazy->settle();
    auto failure = m_lazy->takeFailure();
    if (!failure)
        return;
    // What a restart would read: the file's rows for the keys that failed.
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT type, value FROM prefs WHERE key = ?"));
    for (const QString& key : std::as_const(failure->keys)) {
        q.bindValue(0, key);
        if (!q.exec()) {
            qCWarning(lcStorage, "Preferenze: rilettura di %s non riuscita: %s", qPrintable(key),
                qPrintable(q.lastError().text()));
            continue;
        }
        m_cache.remove(key);
        m_unreadable.remove(key);
        if (q.next()) {
            const StoredRow row{q.value(0).toString(), q.value(1).toString()};
            const auto type = parseType(row.type);
            const auto value = type ? decode(*type, row.value) : std::nullopt;
            if (value)
                m_cache.insert(key, *value);
            else
                m_unreadable.insert(key, row);
        }
        q.finish();
    }
    const QString error = QStringLiteral("Errore del database delle preferenze: ") + failure->error;
    auto tell = [this, error] {
        std::erase_if(m_lazyListeners, [](const auto& l) { return l.first.isNull(); });
        const auto listeners = m_lazyListeners;
        for (const auto& [owner, listener] : listeners)
            if (owner)
                listener(error);
    };
    // A write that found the failure on its way must not run the listeners
    // (screens) in its midst.
    if (notifyNow)
        tell();
    else
        QMetaObject::invokeMethod(m_lazyContext.get(), tell, Qt::QueuedConnection);
}

void PreferenceStore::commitStrings(const QList<QPair<QString, QString>>& values)
{
    settleLazyWrites();
    auto db = QSqlDatabase::database(m_connection);
    if (!db.transaction())
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + db.lastError().text());
    try {
        for (const auto& [key, text] : values)
            writeRow(key, Value(text));
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + error);
    }
    QStringList keys;
    for (const auto& [key, text] : values) {
        m_cache.insert(key, Value(text));
        m_unreadable.remove(key);
        keys << key;
    }
    committed(keys);
}

bool PreferenceStore::contains(const QString& key) const
{
    return m_cache.contains(key) || m_tableKeys.contains(key);
}

std::optional<PreferenceStore::Type> PreferenceStore::typeOf(const QString& key) const
{
    if (m_tableKeys.contains(key))
        return Type::String;
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return typeOfValue(*it);
}

std::optional<PreferenceStore::StoredRow> PreferenceStore::storedRow(const QString& key) const
{
    if (m_tableKeys.contains(key))
        return StoredRow{typeName(Type::String), tableText(key)};
    const auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return StoredRow{typeName(typeOfValue(*it)), encode(*it)};
    const auto bad = m_unreadable.constFind(key);
    if (bad != m_unreadable.constEnd())
        return *bad;
    return std::nullopt;
}

QStringList PreferenceStore::unreadableKeys() const
{
    QStringList list;
    for (auto it = m_unreadable.constBegin(); it != m_unreadable.constEnd(); ++it)
        if (!m_cache.contains(it.key()))
            list << it.key();
    list.sort();
    return list;
}

void PreferenceStore::removeFiles(const QString& filePath)
{
    for (const char* suffix : {"-wal", "-shm", ""}) {
        const QString path = filePath + QLatin1String(suffix);
        if (QFile::exists(path) && !QFile::remove(path))
            throw AppError(QStringLiteral("Impossibile eliminare %1").arg(path));
    }
}

QStringList PreferenceStore::keys() const
{
    QStringList list = m_cache.keys();
    for (const QString& key : m_tableKeys)
        list << key;
    list.sort();
    return list;
}

void PreferenceStore::remove(const QString& key)
{
    settleLazyWrites();
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM pref_values WHERE key = ?"));
    q.addBindValue(key);
    check(q, q.exec());
    dropTableKey(key);
    remember(key);
    m_cache.remove(key);
    if (!m_inTransaction) {
        m_unreadable.remove(key);
        committed({key});
    }
}

void PreferenceStore::clear()
{
    if (m_inTransaction)
        throw AppError(QStringLiteral("Errore del database delle preferenze: clear dentro una transazione"));
    settleLazyWrites();
    QSqlQuery q(QSqlDatabase::database(m_connection));
    auto db = QSqlDatabase::database(m_connection);
    if (!db.transaction())
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + db.lastError().text());
    try {
        check(q, q.exec(QStringLiteral("DELETE FROM pref_values")));
        for (const QString& table : Schema::dataTables())
            check(q, q.exec(QStringLiteral("DELETE FROM ") + table));
        if (!db.commit())
            throw AppError(QStringLiteral("Errore del database delle preferenze: ") + db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
    m_tableKeys.clear();
    m_cache.clear();
    m_unreadable.clear();
    committed({QStringLiteral("*")});
}

PreferenceStore::Transaction::Transaction(PreferenceStore& store)
    : m_store(store)
{
    if (store.m_inTransaction)
        throw AppError(QStringLiteral("Errore del database delle preferenze: transazione già aperta"));
    store.settleLazyWrites();
    auto db = QSqlDatabase::database(store.m_connection);
    if (!db.transaction())
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + db.lastError().text());
    store.m_inTransaction = true;
    store.m_before.clear();
    store.m_tableKeysBefore = store.m_tableKeys;
    ++store.m_transactionsOpened;
    m_open = std::make_shared<bool>(true);
#ifdef LIRENZA_TRANSACTION_GUARD
    watchTransaction(m_open);
#endif
}

void PreferenceStore::Transaction::close()
{
    m_done = true;
    *m_open = false;
    m_store.m_inTransaction = false;
    m_store.m_before.clear();
    m_store.m_unreadableBefore.clear();
    m_store.m_tableKeysBefore.reset();
}

bool PreferenceStore::transactionGuardArmed()
{
#ifdef LIRENZA_TRANSACTION_GUARD
    return true;
#else
    return false;
#endif
}

PreferenceStore::GuardHandler PreferenceStore::setTransactionGuardHandler(GuardHandler handler)
{
    return std::exchange(guardHandler(), handler ? handler : fatalGuard);
}

void PreferenceStore::Transaction::commit()
{
    if (m_done)
        return;
    auto db = QSqlDatabase::database(m_store.m_connection);
    if (!db.commit()) {
        const QString error = db.lastError().text();
        throw AppError(QStringLiteral("Errore del database delle preferenze: ") + error);
    }
    QStringList keys = m_store.m_before.keys();
    for (auto it = m_store.m_unreadableBefore.constBegin(); it != m_store.m_unreadableBefore.constEnd(); ++it)
        if (!keys.contains(it.key()))
            keys << it.key();
    keys.sort();
    close();
    committed(keys);
}

PreferenceStore::Transaction::~Transaction()
{
    if (m_done)
        return;
    QSqlDatabase::database(m_store.m_connection).rollback();
    ++m_store.m_rollbacks;
    // The memory copy goes back to what the file still holds.
    for (auto it = m_store.m_before.constBegin(); it != m_store.m_before.constEnd(); ++it) {
        if (it.value())
            m_store.m_cache.insert(it.key(), *it.value());
        else
            m_store.m_cache.remove(it.key());
    }
    for (auto it = m_store.m_unreadableBefore.constBegin(); it != m_store.m_unreadableBefore.constEnd(); ++it) {
        if (it.value())
            m_store.m_unreadable.insert(it.key(), *it.value());
        else
            m_store.m_unreadable.remove(it.key());
    }
    if (m_store.m_tableKeysBefore)
        m_store.m_tableKeys = *m_store.m_tableKeysBefore;
    close();
}
