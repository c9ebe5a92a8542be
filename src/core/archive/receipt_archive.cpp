#include "receipt_archive.h"

#include "archive_log.h"
#include "common/app_error.h"
#include "portal/receipt_service.h"
#include "void_service.h"

#include <QDateTime>
#include <QRegularExpression>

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

QString ReceiptArchive::rangeProblem(const QDate& start, const QDate& end, const QDate& today)
{
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("Seleziona entrambe le date");
    if (start > end)
        return QStringLiteral("La data di inizio è successiva alla data di fine");
    if (start > today)
        return QStringLiteral("La data di inizio è nel futuro: scegli una data fino a oggi");
    if (end > today)
        return QStringLiteral("La data di fine è nel futuro: scegli una data fino a oggi");
    return {};
}

QString ReceiptArchive::completeNumber(const QString& digits, const QString& sample)
{
    const qsizetype dash = sample.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return {};
    const qsizetype width = sample.size() - dash - 1;
    // Leading zeros beyond the series' width are not part of the number.
    QString tail = digits;
    while (tail.size() > width && tail.startsWith(QLatin1Char('0')))
        tail.remove(0, 1);
    return sample.left(dash + 1) + tail.rightJustified(width, QLatin1Char('0'));
}

QString ReceiptArchive::latestNumber(const QList<Receipt>& receipts)
{
    const Receipt* latest = nullptr;
    QDateTime latestWhen;
    for (const Receipt& r : receipts) {
        if (r.numeroProgressivo.isEmpty())
            continue;
        // The portal lists dates as dd/MM/yyyy HH:mm:ss.
        const QDateTime when = QDateTime::fromString(r.data, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!latest || (when.isValid() && (!latestWhen.isValid() || when > latestWhen))
            || (when == latestWhen && r.numeroProgressivo > latest->numeroProgressivo)) {
            latest = &r;
            latestWhen = when;
        }
    }
    return latest ? latest->numeroProgressivo : QString();
}

QCoro::Task<QString> ReceiptArchive::fullNumber(QString number, QString& problem)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
    if (!digitsOnly.match(number).hasMatch())
        co_return number;
    // The series is read off the latest document the portal holds for the
    // past month (the longest range it answers).
    const QDate today = QDate::currentDate();
    auto search = ReceiptService::searchReceipts(m_portal, today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")),
        today.toString(QStringLiteral("yyyy-MM-dd")));
    const nlohmann::ordered_json answer = co_await std::move(search);
    const QString completed = completeNumber(number, latestNumber(readResults(answer)));
    if (completed.isEmpty())
        problem = QStringLiteral(
            "Nessuno scontrino nell'ultimo mese da cui completare il numero: inserisci il numero completo");
    co_return completed;
}

QCoro::Task<QString> ReceiptArchive::searchReceipts()
{
    if (const QString problem = rangeProblem(m_start, m_end, QDate::currentDate()); !problem.isEmpty())
        co_return problem;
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
        auto completing = fullNumber(number, message);
        number = co_await std::move(completing);
        if (!number.isEmpty()) {
            auto search = ApiService::searchByNumber(m_portal, number);
            const nlohmann::ordered_json answer = co_await std::move(search);
            const bool any = answer.is_object() && answer.value("totalCount", nlohmann::ordered_json(0)).is_number()
                && answer.value("totalCount", 0.0) > 0;
            m_number = any ? readResults(answer) : QList<Receipt>();
            emit numberChanged();
            if (m_number.isEmpty())
                message = QStringLiteral("Nessun scontrino trovato.");
        }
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
