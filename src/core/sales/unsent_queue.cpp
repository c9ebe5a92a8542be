#include "unsent_queue.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QDateTime>
#include <algorithm>

namespace
{
const QString kKey = QStringLiteral("unsent_receipts");

QString storedText(const UnsentReceipt& receipt)
{
    return QString::fromStdString(receipt.toJson().dump());
}
} // namespace

UnsentQueue::UnsentQueue(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

int UnsentQueue::indexOfSerial(quint64 serial) const
{
    return int(m_serials.indexOf(serial));
}

void UnsentQueue::clearEntries()
{
    m_receipts.clear();
    m_serials.clear();
    m_unreadable.clear();
    m_unreadableTexts = true;
    m_stored.clear();
    m_unreadableRow.reset();
}

void UnsentQueue::addEntry(UnsentReceipt receipt)
{
    m_stored.append(storedText(receipt));
    m_receipts.append(std::move(receipt));
    m_serials.append(m_nextSerial++);
}

void UnsentQueue::loadUnsentReceiptsFromPrefs()
{
    // A readable list is taken as it is; any other row is read as JSON.
    std::optional<QStringList> texts;
    if (m_prefs.typeOf(kKey) == PreferenceStore::Type::StringList)
        texts = m_prefs.getStringList(kKey);
    // What this queue last wrote or read: it already is the stored one.
    if (texts && m_loaded && !m_unreadableRow && m_unreadableTexts && *texts == m_stored.values()) {
        emit changed();
        return;
    }
    emit aboutToReload();
    clearEntries();
    m_loaded = true;
    nlohmann::ordered_json elements;
    if (!texts) {
        const auto row = m_prefs.storedRow(kKey);
        if (!row) {
            emit reloaded();
            emit changed();
            return;
        }
        try {
            elements = nlohmann::ordered_json::parse(row->value.toStdString());
        } catch (const std::exception&) {
        }
        if (!elements.is_array()) {
            setAside(*row);
            emit reloaded();
            emit changed();
            return;
        }
        if (row->type != PreferenceStore::typeName(PreferenceStore::Type::StringList))
            logErrorToFile(
                QStringLiteral("Coda degli scontrini non inviati salvata come %1: letta come elenco").arg(row->type),
                std::nullopt);
    }
    const auto read = [this](const nlohmann::ordered_json& element, const QString* text) {
        try {
            if (!text && !element.is_string())
                throw AppError(QStringLiteral("elemento non di testo: ") + QString::fromStdString(element.dump()));
            addEntry(UnsentReceipt::fromJson(
                nlohmann::ordered_json::parse(text ? text->toStdString() : element.get<std::string>())));
        } catch (const std::exception& e) {
            logErrorToFile(
                QStringLiteral("Scontrino non inviato illeggibile, conservato com'è: ") + errorText(e), std::nullopt);
            m_unreadable.push_back(text ? nlohmann::ordered_json(text->toStdString()) : element);
        }
    };
    if (texts) {
        for (const QString& text : std::as_const(*texts))
            read({}, &text);
    } else {
        for (const auto& element : elements)
            read(element, nullptr);
    }
    m_unreadableTexts
        = std::all_of(m_unreadable.begin(), m_unreadable.end(), [](const auto& e) { return e.is_string(); });
    if (!m_unreadable.empty() && m_unreadableTexts) {
        // Kept in front, as found.
        EncodedStringList stored;
        for (const auto& e : m_unreadable)
            stored.append(QString::fromStdString(e.get<std::string>()));
        for (const QString& text : m_stored.values())
            stored.append(text);
        m_stored = std::move(stored);
    }
    emit reloaded();
    emit changed();
}

nlohmann::ordered_json UnsentQueue::storedElements() const
{
    auto elements = nlohmann::ordered_json::array();
    for (const auto& element : m_unreadable)
        elements.push_back(element);
    const qsizetype first = m_unreadableTexts ? qsizetype(m_unreadable.size()) : 0;
    for (qsizetype i = first; i < m_stored.size(); ++i)
        elements.push_back(m_stored.values().at(i).toStdString());
    return elements;
}

void UnsentQueue::saveUnsentReceiptsToPrefs()
{
    if (m_unreadableRow)
        throw AppError(QStringLiteral("La coda degli scontrini non inviati è danneggiata e non se ne può fare una "
                                      "copia: non viene sovrascritta"));
    if (m_unreadableTexts) {
        m_prefs.setEncodedStringList(kKey, m_stored);
        return;
    }
    // Elements that are not texts cannot go through a string list; the row
    // is written as it is so that they stay exactly as found.
    m_prefs.setStoredRow(kKey,
        {PreferenceStore::typeName(PreferenceStore::Type::StringList),
            QString::fromStdString(storedElements().dump())});
}

void UnsentQueue::setAside(const PreferenceStore::StoredRow& row)
{
    const QString backupKey
        = kKey + QStringLiteral("_backup_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    logErrorToFile(
        QStringLiteral("Coda degli scontrini non inviati illeggibile (tipo %1): %2").arg(row.type, row.value),
        std::nullopt);
    try {
        // The raw value and the emptied queue in one transaction: the
        // original is never lost, even if the write stops half-way.
        PreferenceStore::Transaction transaction(m_prefs);
        m_prefs.setString(backupKey, row.value);
        m_prefs.setStringList(kKey, {});
        transaction.commit();
        logErrorToFile(QStringLiteral("Coda illeggibile conservata nelle preferenze come ") + backupKey, std::nullopt);
    } catch (const std::exception& e) {
        // Without its copy the damaged row must stay as it is.
        logErrorToFile(errorText(e), std::nullopt);
        m_unreadableRow = row.value;
    }
}

void UnsentQueue::restore(int index)
{
    const int unreadable = m_unreadableTexts ? int(m_unreadable.size()) : 0;
    m_stored.replace(unreadable + index, storedText(m_receipts.at(index)));
    emit entryChanged(index);
    emit changed();
}

quint64 UnsentQueue::append(UnsentReceipt receipt)
{
    const quint64 serial = m_nextSerial;
    emit aboutToInsert(size());
    addEntry(std::move(receipt));
    emit inserted();
    emit changed();
    return serial;
}

void UnsentQueue::removeSerial(quint64 serial)
{
    const int index = indexOfSerial(serial);
    if (index < 0)
        return;
    emit aboutToRemove(index);
    m_receipts.removeAt(index);
    m_serials.removeAt(index);
    m_stored.removeAt((m_unreadableTexts ? int(m_unreadable.size()) : 0) + index);
    emit removed();
    emit changed();
}

void UnsentQueue::setPaymentMethod(int index, const QString& label)
{
    if (index < 0 || index >= m_receipts.size())
        return;
    m_receipts[index].paymentMethod = label;
    restore(index);
}

void UnsentQueue::setPostedAt(quint64 serial, std::optional<QDateTime> when)
{
    const int index = indexOfSerial(serial);
    if (index < 0)
        return;
    m_receipts[index].postedAt = std::move(when);
    restore(index);
}

int UnsentQueue::indexOfId(const QString& id) const
{
    for (int i = 0; i < m_receipts.size(); ++i)
        if (m_receipts[i].id == id)
            return i;
    return -1;
}
