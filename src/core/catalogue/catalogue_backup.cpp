/*
 * Turns the stored catalogue rows into one JSON backup file and brings such a file back into the
 * store. Export runs from build(), which drops entries of unlisted items, to exportTo(), which
 * replaces the file. Import has two stages: read() and check() turn bytes into a Contents without
 * writing anything, then apply() stores it in one transaction, so a refused file leaves the store
 * as it was. Within check() the bytes pass firstBadUtf8(), TopLevel collects the texts, and
 * Checker reads them in the order of kImportKeys. importInBackground() moves only the first stage
 * to a worker thread.
 */
#include "catalogue_backup.h"

#include "catalogue_json.h"
#include "common/app_error.h"
#include "storage/preference_store.h"
#include "storage/storage_paths.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <map>
#include <unordered_set>

namespace CatalogueBackup
{
namespace
{
using Json = nlohmann::ordered_json;

// Maps keyed by item name; build() cuts each down to the items that "categoryItems" lists.
const char* const kItemMaps[] = {"itemPrices", "VATCodes", "barCodes", "stockList"};

// The order matters: Checker needs the categories before it reads "categoryItems", and the listed
// items before it reads the four item maps. The writes are queued in this order too.
const char* const kImportKeys[] = {"categories", "categoryItems", "itemPrices", "VATCodes", "barCodes", "stockList"};

bool isControl(char16_t c)
{
    // Covers the codes below U+0020, then U+007F up to U+009F. Tab and newline count as control
    // characters, so a name holding one is refused.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// A text as an error message shows it: short, and with what cannot be
// shown written as its code.
QString shown(const QString& text)
{
    constexpr qsizetype kShown = 40;
    QString out;
    for (const QChar c : QStringView(text).left(kShown)) {
        if (isControl(c.unicode()) || c.isSurrogate())
            out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (text.size() > kShown)
        out += QChar(0x2026);
    return out;
}

// A name or VAT code as the screens could have typed it.
void checkText(const QString& key, const QString& text)
{
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() > kMaxTextLength)
        throw AppError(QStringLiteral("un testo in \"%1\" è lungo %2 caratteri (al massimo %3): \"%4\"")
                           .arg(key, QString::number(text.size()), QString::number(kMaxTextLength), shown(text)));
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = p[i];
        if (isControl(c))
            throw AppError(
                QStringLiteral("il testo \"%1\" in \"%2\" contiene un carattere di controllo").arg(shown(text), key));
        // A high half followed by a low half is one valid character, and the extra step skips the
        // low half so it is not taken for a lone one. A half without its partner falls through to
        // the error.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(p[i + 1]))
            ++i;
        else if (QChar::isSurrogate(c))
            throw AppError(
                QStringLiteral("il testo \"%1\" in \"%2\" contiene un carattere non valido").arg(shown(text), key));
    }
}

// Where the bytes stop being UTF-8 (overlong forms, surrogates and code
// points beyond U+10FFFF included), or -1.
qsizetype firstBadUtf8(const QByteArray& bytes)
{
    // Read as unsigned, since a plain char may be signed and the comparisons with 0x80 and above
    // would then fail.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t code = 0;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms. The mask keeps
        // the payload bits of the lead byte.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return i;
        }
        // The sequence needs `extra` bytes after this one; a file cut in the middle of a character
        // is reported at its lead byte, and the loop below never reads past the end.
        if (n - i <= extra)
            return i;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3f);
        }
        // Smallest code point allowed for each number of extra bytes. E2 82 AC gives 0x2, 0x82,
        // then 0x20AC, which is at least 0x800 and passes; E0 80 80 gives 0 and is refused as
        // overlong.
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return i;
        i += extra + 1;
    }
    return -1;
}

// Reads the file's one object of texts without building a tree: values of
// the catalogue keys must be texts, values of other keys are skipped
// however deep they go.
class TopLevel : public nlohmann::json_sax<Json>
{
public:
    // Raw text by catalogue key. When the file repeats a key, the later text replaces the earlier
    // one.
    std::map<std::string, std::string> texts;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& value) override
    {
        // Depth 1 means directly inside the outer object, so a text deeper down is not collected
        // even if its own key has a catalogue name.
        if (m_depth == 1 && known())
            texts[m_key] = std::move(value);
        return scalar();
    }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override
    {
        // Refused here because open() alone would accept an array as the outermost value.
        if (m_depth == 0)
            throw notAnObject();
        return open();
    }
    bool key(string_t& value) override
    {
        // Keys of nested objects are ignored, so m_key stays the outer key while its value is
        // being skipped.
        if (m_depth == 1)
            m_key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        // The parser counts bytes from 1; taking one off gives an offset from 0, as firstBadUtf8()
        // reports it.
        throw AppError(
            QStringLiteral("il file di backup non è un JSON valido (byte %1)").arg(position > 0 ? position - 1 : 0));
    }

private:
    static AppError notAnObject() { return AppError(QStringLiteral("il backup non è un oggetto JSON")); }
    bool known() const
    {
        return std::any_of(std::begin(kImportKeys), std::end(kImportKeys), [&](const char* k) { return m_key == k; });
    }
    bool scalar()
    {
        if (m_depth == 0)
            throw notAnObject();
        return true;
    }
    bool open()
    {
        // An object or array directly under a catalogue key is refused: these maps are stored as
        // JSON text inside a string, not as nested JSON.
        if (m_depth == 1 && known())
            throw AppError(QStringLiteral("%1 non è un testo").arg(QString::fromStdString(m_key)));
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    // 0 before the outer object opens, 1 among its own keys, more inside skipped values.
    int m_depth = 0;
    std::string m_key;
};

AppError tooBig(qint64 size)
{
    // The size is rounded up, so a file one byte over 1 MB shows as 2 MB and never as a size
    // within the limit.
    const qint64 mb = 1024 * 1024;
    return AppError(QStringLiteral("il file di backup è troppo grande (%1 MB, al massimo %2 MB)")
                        .arg(QString::number((size + mb - 1) / mb), QString::number(kMaxFileBytes / mb)));
}

// Every text of the file read in its own shape and checked; the sets of
// listed categories and items build up as the keys go by, in file order.
class Checker
{
public:
    // The stored list serves when the file brings no "categories" of its own; checkCategories()
    // replaces it otherwise.
    explicit Checker(const std::optional<QStringList>& storedCategories)
        : m_categories(storedCategories)
    {
    }

    void check(const QString& key, const QString& text)
    {
        if (key == QLatin1String("categories"))
            checkCategories(key, text);
        else if (key == QLatin1String("categoryItems"))
            checkCategoryItems(key, text);
        else if (key == QLatin1String("itemPrices"))
            checkListed(key, CatalogueJson::readPrices(key, text));
        else if (key == QLatin1String("VATCodes")) {
            // VAT codes are free text, so the values get the same character and length check as
            // names.
            const auto codes = CatalogueJson::readStrings(key, text);
            checkListed(key, codes);
            for (const auto& e : codes)
                checkText(key, e.value());
        } else {
            checkListed(key, CatalogueJson::readIntegers(key, text));
        }
    }

private:
    void checkCategories(const QString& key, const QString& text)
    {
        const QStringList list = CatalogueJson::readStringList(key, text);
        for (const QString& name : list)
            checkText(key, name);
        m_categories = list;
    }

    void checkCategoryItems(const QString& key, const QString& text)
    {
        const auto lists = CatalogueJson::readStringLists(key, text);
        // Sums the list lengths, so an item listed in two categories counts twice, both for the
        // limit and for itemCount().
        qsizetype items = 0;
        for (const auto& e : lists)
            items += e.value().size();
        if (items > kMaxItems)
            throw AppError(QStringLiteral("il backup contiene %1 articoli (al massimo %2)")
                               .arg(QString::number(items), QString::number(kMaxItems)));
        const QSet<QString> categories
            = m_categories ? QSet<QString>(m_categories->begin(), m_categories->end()) : QSet<QString>();
        m_items.reserve(items);
        for (const auto& e : lists) {
            checkText(key, e.key());
            // The catalogue keeps only the lists of known categories: the
            // others' items would vanish at the next start.
            if (m_categories && !categories.contains(e.key()))
                throw AppError(QStringLiteral("\"%1\" elenca la categoria \"%2\", che \"categories\" non elenca")
                                   .arg(key, shown(e.key())));
            for (const QString& item : e.value()) {
                checkText(key, item);
                m_items.insert(item);
            }
        }
        m_itemCount = items;
    }

    template <typename V> void checkListed(const QString& key, const OrderedMap<V>& map)
    {
        // Relies on m_items being filled by "categoryItems" first. Only extra entries are refused;
        // a listed item with no price, code or stock entry passes.
        for (const auto& e : map)
            if (!m_items.contains(e.key()))
                throw AppError(QStringLiteral("\"%1\" ha una voce per \"%2\", che nessuna categoria elenca")
                                   .arg(key, shown(e.key())));
    }

public:
    qsizetype itemCount() const { return m_itemCount; }

private:
    // No value means there is no list to compare with and the category check is skipped; an empty
    // list is different and refuses every category.
    std::optional<QStringList> m_categories;
    QSet<QString> m_items;
    qsizetype m_itemCount = 0;
};
} // namespace

QString backupFilePath()
{
    return StoragePaths::documentsDir() + QStringLiteral("/shared_prefs_backup.json");
}

Json build(const PreferenceStore& prefs)
{
    // Both category texts are copied as stored, while the item maps are parsed and rewritten.
    Json backup = Json::object();
    if (const auto categories = prefs.getString(QStringLiteral("categories")))
        backup["categories"] = categories->toStdString();
    const auto categoryItems = prefs.getString(QStringLiteral("categoryItems"));
    // Without lists no item is known, so the backup ends here with at most "categories".
    if (!categoryItems)
        return backup;
    backup["categoryItems"] = categoryItems->toStdString();

    std::unordered_set<std::string> known;
    const auto lists = CatalogueJson::readStringLists(QStringLiteral("categoryItems"), *categoryItems);
    for (const auto& entry : lists)
        for (const QString& item : entry.value())
            known.insert(item.toStdString());
    for (const char* key : kItemMaps) {
        // An absent map is read as an empty object and so ends up left out of the backup.
        const Json stored
            = Json::parse(prefs.getString(QLatin1String(key)).value_or(QStringLiteral("{}")).toStdString());
        if (!stored.is_object())
            throw AppError(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(key)));
        // With only "Pane" listed, {"Pane":1.5,"Latte":2} becomes {"Pane":1.5}. Unlisted names
        // must go, because checkListed() would refuse the whole file on import.
        Json reduced = Json::object();
        for (const auto& [name, value] : stored.items())
            if (known.contains(name))
                reduced[name] = value;
        // An omitted map loses nothing: check() writes "{}" for a missing item map.
        if (!reduced.empty())
            backup[key] = reduced.dump();
    }
    return backup;
}

void exportTo(const PreferenceStore& prefs, const QString& path)
{
    // Built before the file is opened, so a failure while building leaves an earlier backup alone.
    const QByteArray bytes = QByteArray::fromStdString(build(prefs).dump());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(file.errorString());
    // The bytes sit in the file's buffer until flushed; commit() would not
    // report a failed final flush (a full disk) and would put an empty file
    // in place of the earlier backup.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken before cancelWriting(), which sets an error of its own and would hide the real
        // cause.
        const QString error = file.errorString();
        file.cancelWriting();
        throw AppError(error);
    }
    if (!file.commit())
        throw AppError(file.errorString());
}

Contents check(const QByteArray& bytes, const std::optional<QStringList>& storedCategories, const Progress& progress)
{
    const auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    if (bytes.isEmpty())
        throw AppError(QStringLiteral("il file di backup è vuoto"));
    if (bytes.size() > kMaxFileBytes)
        throw tooBig(bytes.size());
    // 0 is a real position (the first byte), hence the test for >= 0 rather than for non-zero.
    if (const qsizetype bad = firstBadUtf8(bytes); bad >= 0)
        throw AppError(QStringLiteral("il file di backup non è testo UTF-8 (byte %1)").arg(bad));
    TopLevel top;
    // The result can be ignored: the handler's callbacks either return true or throw.
    Json::sax_parse(bytes.begin(), bytes.end(), &top);
    if (!top.texts.contains("categoryItems"))
        throw AppError(QStringLiteral("il backup non contiene \"categoryItems\""));
    report(20);

    // Every value is checked before the first write; progress goes by the
    // share of the texts read.
    qint64 total = 0;
    for (const auto& [key, text] : top.texts)
        total += qint64(text.size());
    qint64 done = 0;
    Checker checker(storedCategories);
    Contents contents;
    for (const char* key : kImportKeys) {
        const QString name = QLatin1String(key);
        const auto found = top.texts.find(key);
        if (found == top.texts.end()) {
            // A missing item map is written as empty, so entries of the replaced catalogue do not
            // linger beside the new lists. A missing "categories" is not queued, which leaves the
            // stored row in place.
            if (name != QLatin1String("categories"))
                contents.writes.append({name, QStringLiteral("{}")});
            continue;
        }
        const QString text = QString::fromStdString(found->second);
        checker.check(name, text);
        contents.writes.append({name, text});
        done += qint64(found->second.size());
        // Parsing took the first 20 percent and the texts share the other 80: 100 of 400 bytes
        // read gives 20 + 20 = 40. qMax keeps the divisor at 1 or more.
        report(20 + int(done * 80 / qMax<qint64>(total, 1)));
    }
    contents.items = checker.itemCount();
    report(100);
    return contents;
}

Contents read(const QString& path, const std::optional<QStringList>& storedCategories, const Progress& progress)
{
    const QFileInfo info(path);
    // A missing file has its own exception type, so a caller can tell it from a file that is there
    // but refused.
    if (!info.exists())
        throw NotFound();
    // Checked before reading, so an oversized file is not loaded into memory.
    if (info.size() > kMaxFileBytes)
        throw tooBig(info.size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.errorString());
    // One byte past the limit is enough to tell a file that grew.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // read() may return fewer bytes on a failure, and a shortened file must not go on to check()
    // as if it were complete.
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
    if (progress)
        progress(5);
    return check(bytes, storedCategories, progress);
}

std::optional<QStringList> storedCategories(const PreferenceStore& prefs)
{
    const auto text = prefs.getString(QStringLiteral("categories"));
    // No value tells Checker to skip the comparison with known categories.
    if (!text)
        return std::nullopt;
    try {
        return CatalogueJson::readStringList(QStringLiteral("categories"), *text);
    } catch (const AppError&) {
        // The catalogue rebuilds a damaged list from "categoryItems".
        return std::nullopt;
    }
}

void apply(PreferenceStore& prefs, const Contents& contents)
{
    // All keys go in together: the lists and the item maps refer to each other, so a partial
    // import would leave entries that match nothing. If a write throws, commit() is not reached.
    PreferenceStore::Transaction transaction(prefs);
    for (const auto& [key, text] : contents.writes)
        prefs.setString(key, text);
    transaction.commit();
}

void importFrom(PreferenceStore& prefs, const QString& path)
{
    // Does everything on the calling thread and returns only when the rows are written;
    // importInBackground() is the variant that keeps that thread free during the reading.
    apply(prefs, read(path, storedCategories(prefs)));
}

// The path and the callback are taken by value because the coroutine outlives the call expression.
// The store is held by reference and must stay alive until the task ends.
QCoro::Task<> importInBackground(PreferenceStore& prefs, QString path, Progress progress)
{
    // Exceptions stay on their thread: the worker hands back what it found.
    struct Outcome {
        Contents contents;
        QString error;
        bool notFound = false;
    };
    QPromise<Outcome> promise;
    QFuture<Outcome> future = promise.future();
    QFutureWatcher<Outcome> watcher;
    // The watcher lives on the calling thread, so progress is delivered there through its event
    // loop and not on the worker. The connection comes before setFuture() so that no early signal
    // is missed.
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &watcher, [progress](int percent) {
        if (progress)
            progress(percent);
    });
    watcher.setFuture(future);
    // storedCategories() runs here, while the captures are built on the calling thread; the worker
    // gets a copy of the list and never touches the store.
    QThread* worker = QThread::create([promise = std::move(promise), path, stored = storedCategories(prefs)]() mutable {
        promise.start();
        promise.setProgressRange(0, 100);
        Outcome outcome;
        try {
            outcome.contents = read(path, stored, [&promise](int percent) { promise.setProgressValue(percent); });
        } catch (const NotFound&) {
            // Kept as a flag so that the calling thread can throw NotFound again instead of a
            // plain text error.
            outcome.notFound = true;
        } catch (const AppError& e) {
            outcome.error = e.message();
        } catch (const std::exception& e) {
            outcome.error = QString::fromLocal8Bit(e.what());
        }
        // The result must be in place before finish(), since finishing is what resumes the
        // coroutine waiting below.
        promise.addResult(std::move(outcome));
        promise.finish();
    });
    // Nothing else owns the thread object, so it deletes itself once its function has returned.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    const Outcome outcome = co_await future;
    if (outcome.notFound)
        throw NotFound();
    if (!outcome.error.isEmpty())
        throw AppError(outcome.error);
    // Reached only when the worker found no error; the store is written on the thread that
    // awaited, not on the worker.
    apply(prefs, outcome.contents);
}
} // namespace CatalogueBackup
