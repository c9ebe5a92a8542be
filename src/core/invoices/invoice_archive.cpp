#include "invoice_archive.h"

#include "common/app_error.h"
#include "fatture_sync.h"
#include "invoices_log.h"
#include "portal/receipt_service.h"
#include "xml_map.h"

using Json = nlohmann::ordered_json;

namespace
{
const Json& fattureArray(const Json& answer)
{
    const auto list = answer.find("fatture");
    if (list == answer.end() || !list->is_array())
        throw AppError(QStringLiteral("La risposta della ricerca non contiene \"fatture\""));
    return *list;
}

QString isoDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

InvoiceArchive::InvoiceArchive(PortalClient& portal, PreferenceStore& prefs, FattureStorage& ricevute,
    FattureStorageInviate& emesse, QObject* parent)
    : QObject(parent)
    , m_portal(portal)
    , m_prefs(prefs)
    , m_ricevute(ricevute)
    , m_emesse(emesse)
{
}

void InvoiceArchive::setDate(Tab tab, bool isStart, const QDate& date)
{
    QDate& slot = isStart ? m_dates[tab].first : m_dates[tab].second;
    if (slot == date)
        return;
    slot = date;
    emit datesChanged();
}

void InvoiceArchive::setBusy(Tab tab, int delta)
{
    m_searches[tab] += delta;
    emit busyChanged();
}

QList<Fattura> InvoiceArchive::readRicevute(const Json& answer)
{
    QList<Fattura> found;
    if (!answer.is_object())
        return found;
    for (const auto& element : fattureArray(answer))
        found << Fattura::fromJson(element);
    return found;
}

QList<FatturaInviata> InvoiceArchive::readEmesse(const Json& answer)
{
    QList<FatturaInviata> found;
    if (!answer.is_object())
        return found;
    for (const auto& element : fattureArray(answer))
        found << FatturaInviata::fromJson(element);
    return found;
}

QCoro::Task<QString> InvoiceArchive::searchRicevute()
{
    const QDate start = m_dates[Ricevute].first;
    const QDate end = m_dates[Ricevute].second;
    if (!start.isValid() || !end.isValid())
        co_return QStringLiteral("Seleziona entrambe le date");
    setBusy(Ricevute, +1);
    QString message;
    try {
        auto search = ReceiptService::searchFatture(m_portal, isoDate(start), isoDate(end));
        const Json answer = co_await std::move(search);
        QList<Fattura> found = readRicevute(answer);
        sortFattureRicevute(found);
        m_ricevute.fatture = std::move(found);
        emit ricevuteChanged();
    } catch (const std::exception& e) {
        qCWarning(lcInvoices, "Ricerca delle fatture ricevute fallita: %s", qPrintable(errorText(e)));
        message = QStringLiteral("Errore nella ricerca. Riprova più tardi.");
    }
    setBusy(Ricevute, -1);
    co_return message;
}

QCoro::Task<QString> InvoiceArchive::searchEmesse()
{
    const QDate start = m_dates[Emesse].first;
    const QDate end = m_dates[Emesse].second;
    if (!start.isValid() || !end.isValid())
        co_return QStringLiteral("Seleziona entrambe le date");
    setBusy(Emesse, +1);
    QString message;
    try {
        auto search = ReceiptService::searchFattureInviate(m_portal, isoDate(start), isoDate(end));
        const Json answer = co_await std::move(search);
        QList<FatturaInviata> found = readEmesse(answer);
        // A damaged local list must not hide what the portal found.
        try {
            syncFattureTrasmesseConEmesse(m_prefs, found);
        } catch (const std::exception& e) {
            qCWarning(lcInvoices, "Fatture trasmesse non allineate: %s", qPrintable(errorText(e)));
        }
        sortFattureInviate(found);
        m_emesse.fattureInviate = std::move(found);
        emit emesseChanged();
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        qCWarning(lcInvoices, "Ricerca delle fatture emesse fallita: %s", qPrintable(text));
        message = QStringLiteral("Errore: ") + text.mid(text.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
    }
    setBusy(Emesse, -1);
    co_return message;
}

void InvoiceArchive::removeEmessa(const QString& idFattura)
{
    if (m_emesse.fattureInviate.removeIf([&](const FatturaInviata& f) { return f.idFattura == idFattura; }) > 0)
        emit emesseChanged();
}

QCoro::Task<QList<AnteprimaFattura>> scaricaAnteprime(
    PortalClient& portal, QString idFattura, VersoFattura verso, QString companyName)
{
    auto download = ReceiptService::getFattura(portal, idFattura);
    const QByteArray file = co_await std::move(download);
    co_return anteprimeFattura(parseXmlToMap(file), verso, companyName);
}
