#include "unsent_queue.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QDateTime>
#include <algorithm>

namespace
{
const QString kKey = QStringLiteral("unsent_receipts");
}

UnsentQueue::UnsentQueue(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

int UnsentQueue::indexOfSerial(quint64 serial) const
{
    return int(m_serials.indexOf(serial));
}

void UnsentQueue::loadUnsentReceiptsFromPrefs()
{
    const auto row = m_prefs.storedRow(kKey);
    m_receipts.clear();
    m_serials.clear();
    m_unreadable.clear();
    m_unreadableRow.reset();
    if (!row) {
        emit changed();
        return;
    }
    nlohmann::ordered_json elements;
    try {
        elements = nlohmann::ordered_json::parse(row->value.toStdString());
    } catch (const std::exception&) {
    }
    if (!elements.is_array()) {
        setAside(*row);
        emit changed();
        return;
    }
    if (row->type != PreferenceStore::typeName(PreferenceStore::Type::StringList))
        logErrorToFile(
            QStringLiteral("Coda degli scontrini non inviati salvata come %1: letta come elenco").arg(row->type),
            std::nullopt);
    for (const auto& element : elements) {
        try {
            if (!element.is_string())
                throw AppError(QStringLiteral("elemento non di testo: ") + QString::fromStdString(element.dump()));
            m_receipts.append(UnsentReceipt::fromJson(nlohmann::ordered_json::parse(element.get<std::string>())));
            m_serials.append(m_nextSerial++);
        } catch (const std::exception& e) {
            logErrorToFile(
                QStringLiteral("Scontrino non inviato illeggibile, conservato com'è: ") + errorText(e), std::nullopt);
            m_unreadable.push_back(element);
        }
    }
    emit changed();
}

nlohmann::ordered_json UnsentQueue::storedElements() const
{
    auto elements = nlohmann::ordered_json::array();
    for (const auto& element : m_unreadable)
        elements.push_back(element);
    for (const auto& r : m_receipts)
        elements.push_back(r.toJson().dump());
    return elements;
}

void UnsentQueue::saveUnsentReceiptsToPrefs()
{
    if (m_unreadableRow)
        throw AppError(QStringLiteral("La coda degli scontrini non inviati è danneggiata e non se ne può fare una "
                                      "copia: non viene sovrascritta"));
    const auto elements = storedElements();
    if (std::all_of(elements.begin(), elements.end(), [](const auto& e) { return e.is_string(); })) {
        QStringList texts;
        for (const auto& e : elements)
            texts << QString::fromStdString(e.get<std::string>());
        m_prefs.setStringList(kKey, texts);
        return;
    }
    // Elements that are not texts cannot go through a string list; the row
    // is written as it is so that they stay exactly as found.
    m_prefs.setStoredRow(
        kKey, {PreferenceStore::typeName(PreferenceStore::Type::StringList), QString::fromStdString(elements.dump())});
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

quint64 UnsentQueue::append(UnsentReceipt receipt)
{
    m_receipts.append(std::move(receipt));
    m_serials.append(m_nextSerial);
    emit changed();
    return m_nextSerial++;
}

void UnsentQueue::removeSerial(quint64 serial)
{
    const int index = indexOfSerial(serial);
    if (index < 0)
        return;
    m_receipts.removeAt(index);
    m_serials.removeAt(index);
    emit changed();
}

void UnsentQueue::setPaymentMethod(int index, const QString& label)
{
    if (index < 0 || index >= m_receipts.size())
        return;
    m_receipts[index].paymentMethod = label;
    emit changed();
}

void UnsentQueue::setPostedAt(quint64 serial, std::optional<QDateTime> when)
{
    const int index = indexOfSerial(serial);
    if (index < 0)
        return;
    m_receipts[index].postedAt = std::move(when);
    emit changed();
}

int UnsentQueue::indexOfId(const QString& id) const
{
    for (int i = 0; i < m_receipts.size(); ++i)
        if (m_receipts[i].id == id)
            return i;
    return -1;
}
