#include "receipt_archive.h"

#include "archive_log.h"
#include "common/app_error.h"
#include "portal/receipt_service.h"
#include "void_service.h"

ReceiptArchive::ReceiptArchive(PortalClient& portal, QObject* parent)
    : QObject(parent)
    , m_portal(portal)
{
}

void ReceiptArchive::setStartDate(const QDate& date)
{
    if (date == m_start)
        return;
    m_start = date;
    emit datesChanged();
}

void ReceiptArchive::setEndDate(const QDate& date)
{
    if (date == m_end)
        return;
    m_end = date;
    emit datesChanged();
}

QList<Receipt> ReceiptArchive::readResults(const nlohmann::ordered_json& answer)
{
    QList<Receipt> found;
    if (!answer.is_object())
        return found;
    const auto list = answer.find("elencoRisultati");
    if (list == answer.end() || list->is_null())
        return found;
    found.reserve(qsizetype(list->size()));
    for (const auto& element : *list)
        found << Receipt::fromJson(element);
    return found;
}

QCoro::Task<QString> ReceiptArchive::searchReceipts()
{
    if (!m_start.isValid() || !m_end.isValid())
        co_return QStringLiteral("Seleziona entrambe le date");
    const QString from = m_start.toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = m_end.toString(QStringLiteral("yyyy-MM-dd"));
    ++m_rangeSearches;
    emit busyChanged();
    emit searchStarted();
    QString message;
    try {
        auto search = ReceiptService::searchReceipts(m_portal, from, to);
        const nlohmann::ordered_json answer = co_await std::move(search);
        m_range = readResults(answer);
        qCInfo(lcArchive, "Ricerca dal %s al %s: %lld scontrini.", qPrintable(from), qPrintable(to),
            qlonglong(m_range.size()));
        emit rangeChanged();
    } catch (const std::exception& e) {
        message = QStringLiteral("Errore: ") + VoidService::failureMessage(errorText(e));
    }
    --m_rangeSearches;
    emit busyChanged();
    co_return message;
}

QCoro::Task<QString> ReceiptArchive::searchByNumber(QString number)
{
    number = number.trimmed();
    if (number.isEmpty())
        co_return QStringLiteral("Inserisci il numero del documento");
    ++m_numberSearches;
    emit busyChanged();
    emit searchStarted();
    QString message;
    try {
        auto search = ApiService::searchByNumber(m_portal, number);
        const nlohmann::ordered_json answer = co_await std::move(search);
        const bool any = answer.is_object() && answer.value("totalCount", nlohmann::ordered_json(0)).is_number()
            && answer.value("totalCount", 0.0) > 0;
        m_number = any ? readResults(answer) : QList<Receipt>();
        emit numberChanged();
        if (m_number.isEmpty())
            message = QStringLiteral("Nessun scontrino trovato.");
    } catch (const std::exception& e) {
        message = QStringLiteral("Errore durante la ricerca: ") + errorText(e);
    }
    --m_numberSearches;
    emit busyChanged();
    co_return message;
}

void ReceiptArchive::voidConfirmed(const QString& idtrx)
{
    const auto removed = m_range.removeIf([&](const Receipt& r) { return r.idtrx == idtrx; });
    if (removed > 0)
        emit rangeChanged();
    bool marked = false;
    for (Receipt& r : m_number) {
        if (r.idtrx == idtrx && !r.isVoided()) {
            r.annulli = QStringLiteral("A");
            marked = true;
        }
    }
    if (marked)
        emit numberChanged();
}
