#include "unsent_queue.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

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
    const auto stored = m_prefs.getStringList(kKey);
    m_receipts.clear();
    m_serials.clear();
    m_unreadable.clear();
    for (const QString& text : stored.value_or(QStringList())) {
        try {
            m_receipts.append(UnsentReceipt::fromJson(nlohmann::ordered_json::parse(text.toStdString())));
            m_serials.append(m_nextSerial++);
        } catch (const std::exception& e) {
            logErrorToFile(
                QStringLiteral("Scontrino non inviato illeggibile, conservato com'è: ") + errorText(e), std::nullopt);
            m_unreadable.append(text);
        }
    }
    emit changed();
}

QStringList UnsentQueue::storedTexts() const
{
    QStringList texts = m_unreadable;
    for (const auto& r : m_receipts)
        texts << QString::fromStdString(r.toJson().dump());
    return texts;
}

void UnsentQueue::saveUnsentReceiptsToPrefs()
{
    m_prefs.setStringList(kKey, storedTexts());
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
