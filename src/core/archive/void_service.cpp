#include "void_service.h"

#include "archive_log.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "common/json_text.h"
#include "portal/document_requests.h"
#include "portal/receipt_service.h"
#include "printing/universal_printer_service.h"
#include "receipt_archive.h"
#include "receipt_preview.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/transaction_service.h"

namespace
{
const QString kFailurePrefix = QStringLiteral("Errore durante annullamento: ");
} // namespace

VoidService::VoidService(PreferenceStore& prefs, TransactionService& ledger, PortalClient& portal,
    UniversalPrinterService& printing, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_ledger(ledger)
    , m_portal(portal)
    , m_printing(printing)
    , m_journal(prefs)
{
    m_retry.setInterval(std::chrono::seconds(5));
    connect(&m_retry, &QTimer::timeout, this, &VoidService::retryUnwritten);
}

QString VoidService::refusalFor(const Receipt& receipt)
{
    if (receipt.isVoid())
        return QStringLiteral("Questo documento è un annullamento: non può essere annullato.");
    if (receipt.isVoided())
        return QStringLiteral("Questo scontrino è già stato annullato.");
    return {};
}

QString VoidService::failureMessage(const QString& failureText)
{
    const auto colon = failureText.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? failureText : failureText.mid(colon + 1)).trimmed();
}

void VoidService::recoverAtStart()
{
    m_journal.recoverAtStart(m_ledger);
}

QCoro::Task<VoidService::Result> VoidService::voidReceipt(Receipt receipt)
{
    if (const QString refusal = refusalFor(receipt); !refusal.isEmpty())
        co_return Result{Outcome::Refused, refusal};
    const QString idtrx = receipt.idtrx;
    if (m_running.contains(idtrx) || m_unwritten.contains(idtrx))
        co_return Result{Outcome::AlreadyRunning, {}};
    // An earlier void of it still waits for the portal's word: sending
    // another could hide whether the first went through.
    if (const auto earlier = m_journal.entry(idtrx); earlier && earlier->stage == QLatin1String("posting"))
        co_return Result{
            Outcome::Refused, QStringLiteral("Annullamento precedente in verifica sul portale: riprovare più tardi.")};
    m_running.insert(idtrx);
    emit runningChanged();

    Result result{Outcome::Failed, {}};
    QString voidIdtrx;
    bool sent = false;
    // Whether the portal's word on a sent void is known: a lost, late or
    // unreadable answer leaves the void possibly done.
    bool known = true;
    try {
        auto fetch = ReceiptService::getScontrino(m_portal, idtrx);
        const nlohmann::ordered_json document = co_await std::move(fetch);
        {
            PreferenceStore::Transaction transaction(m_prefs);
            m_journal.begin(idtrx, document);
            transaction.commit();
        }
        sent = true;
        auto post = ReceiptService::annullaDC(m_portal, document);
        const nlohmann::ordered_json answer = co_await std::move(post);
        result = finish(idtrx, document, answer);
        if (answer.is_object())
            voidIdtrx = JsonText::member(answer, "idtrx");
        known = result.outcome != Outcome::Failed;
    } catch (const std::exception& e) {
        result = Result{Outcome::Failed, kFailurePrefix + failureMessage(errorText(e))};
        // Never sent, or the portal's answer that it does not know the
        // document: either way the void was not done.
        known = wasNeverSent(e) || failureMessage(errorText(e)) == PostRequestAnnullaDC::notFoundText();
        qCWarning(lcArchive, "Annullamento di %s non riuscito: %s", qPrintable(idtrx), qPrintable(errorText(e)));
    }
    if (sent && !known) {
        // Kept as posting: the portal is asked (next search, next start)
        // before the takings or another void decide anything.
        result.message += QStringLiteral(". Annullamento da verificare sul portale.");
        logErrorToFile(QStringLiteral("Annullamento di %1 senza risposta leggibile, da verificare sul portale: %2")
                           .arg(idtrx, result.message),
            std::nullopt);
    }
    // A void that did not go through leaves no entry behind.
    if (sent && known && result.outcome != Outcome::Confirmed) {
        try {
            m_journal.remove(idtrx);
        } catch (const std::exception& e) {
            logErrorToFile(errorText(e), std::nullopt);
        }
    }
    m_running.remove(idtrx);
    emit runningChanged();
    if (result.outcome == Outcome::Confirmed) {
        emit voided(idtrx);
        emit voidedReceipt(receipt);
        detach(printVoid(idtrx, voidIdtrx, receipt.numeroProgressivo),
            QStringLiteral("Stampa annullamento ") + receipt.numeroProgressivo);
    }
    co_return result;
}

QCoro::Task<> VoidService::printVoid(QString sourceIdtrx, QString voidIdtrx, QString sourceNumber)
{
    QPointer<VoidService> self(this);
    try {
        if (voidIdtrx.isEmpty())
            throw AppError(QStringLiteral("il portale non ha indicato il documento di annullamento"));
        auto fetch = ReceiptService::getScontrino(m_portal, voidIdtrx);
        const nlohmann::ordered_json document = co_await std::move(fetch);
        if (!document.is_object() || document.empty())
            throw AppError(QStringLiteral("documento di annullamento non trovato sul portale"));
        const auto dc = document.value("documentoCommerciale", nlohmann::ordered_json::object());
        Receipt receipt;
        receipt.idtrx = voidIdtrx;
        receipt.numeroProgressivo = JsonText::member(
            document.value("datiTrasmissione", nlohmann::ordered_json::object()), "numeroProgressivo");
        receipt.data = JsonText::member(dc, "dataOra");
        receipt.tipoOperazione = QStringLiteral("A");
        receipt.annulli = sourceNumber;
        receipt.ammontareComplessivo = JsonText::numberOrZero(JsonText::member(dc, "ammontareComplessivo"));
        const ReceiptPreview preview = ReceiptPreview::derive(receipt, document);
        auto printing = m_printing.printAutomaticallyESC(std::nullopt, preview.lines, preview.paymentDescription,
            ReceiptPreview::printable(receipt), preview.rounding, preview.amountPaid);
        co_await std::move(printing);
    } catch (const std::exception& e) {
        const QString why = errorText(e);
        logErrorToFile(
            QStringLiteral("Annullamento di %1 eseguito ma non stampato: %2").arg(sourceIdtrx, why), std::nullopt);
        if (self)
            emit self->printFailed(sourceIdtrx,
                QStringLiteral("Annullamento eseguito, stampa non riuscita: %1. Ristampalo dall'archivio.")
                    .arg(failureMessage(why)));
    }
}

VoidService::Result VoidService::judgeAnswer(const nlohmann::ordered_json& answer)
{
    if (!answer.is_object())
        return Result{Outcome::Failed, kFailurePrefix + QStringLiteral("risposta inattesa del portale")};
    if (answer.value("esito", nlohmann::ordered_json()) == true)
        return Result{Outcome::Confirmed, {}};
    const auto errors = answer.value("errori", nlohmann::ordered_json());
    if (errors.is_array() && !errors.empty()) {
        const auto& first = errors.front();
        const auto description = first.is_object() ? first.value("descrizione", nlohmann::ordered_json()) : first;
        return Result{Outcome::Refused,
            QStringLiteral("Errore inviando lo scontrino! ")
                + QString::fromStdString(
                    description.is_string() ? description.get<std::string>() : description.dump())};
    }
    return Result{Outcome::Failed, kFailurePrefix + QStringLiteral("risposta inattesa del portale")};
}

VoidService::Result VoidService::finish(
    const QString& idtrx, const nlohmann::ordered_json& document, const nlohmann::ordered_json& answer)
{
    const Result result = judgeAnswer(answer);
    if (result.outcome == Outcome::Failed) {
        logErrorToFile(QStringLiteral("Risposta inattesa del portale all'annullamento di %1: %2")
                           .arg(idtrx, QString::fromStdString(answer.dump())),
            std::nullopt);
        return result;
    }
    if (result.outcome != Outcome::Confirmed)
        return result;
    // The acceptance is kept before the ledger is touched: should the
    // reversal fail, the next start makes it. The void stands on the portal
    // whatever fails here.
    try {
        PreferenceStore::Transaction accepted(m_prefs);
        m_journal.markAccepted(idtrx);
        accepted.commit();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    reverse(idtrx, document);
    return result;
}

void VoidService::reverse(const QString& idtrx, const nlohmann::ordered_json& document)
{
    try {
        m_journal.applyReversal(idtrx, document, m_ledger);
        m_unwritten.remove(idtrx);
    } catch (const std::exception& e) {
        if (!m_unwritten.contains(idtrx))
            logErrorToFile(QStringLiteral("Storno dell'annullamento %1 non registrato, nuovo tentativo tra poco: %2")
                               .arg(idtrx, errorText(e)),
                std::nullopt);
        m_unwritten.insert(idtrx, document);
    }
    if (m_unwritten.isEmpty())
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
}

void VoidService::retryUnwritten()
{
    const auto pending = m_unwritten;
    for (auto it = pending.begin(); it != pending.end(); ++it)
        reverse(it.key(), it.value());
}

bool VoidService::hasPending() const
{
    try {
        return !m_journal.posting().isEmpty();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return false;
    }
}

namespace
{
// The progressive number the portal gave the document, to search it by.
QString numberOf(const nlohmann::ordered_json& document)
{
    for (const char* part : {"datiTrasmissione", "documentoCommerciale"}) {
        const auto it = document.find(part);
        if (it != document.end() && it->is_object()) {
            const auto number = it->find("numeroProgressivo");
            if (number != it->end() && number->is_string())
                return QString::fromStdString(number->get<std::string>());
        }
    }
    return {};
}
} // namespace

QCoro::Task<> VoidService::reconcilePending()
{
    if (m_reconciling)
        co_return;
    m_reconciling = true;
    QList<QPair<QString, nlohmann::ordered_json>> pending;
    try {
        pending = m_journal.posting();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    for (const auto& [idtrx, document] : pending) {
        if (m_running.contains(idtrx) || m_unwritten.contains(idtrx))
            continue;
        const QString number = numberOf(document);
        if (number.isEmpty()) {
            qCWarning(lcArchive, "Annullamento di %s in sospeso senza numero del documento.", qPrintable(idtrx));
            continue;
        }
        m_running.insert(idtrx);
        emit runningChanged();
        try {
            auto search = ReceiptService::searchByNumber(m_portal, number);
            const nlohmann::ordered_json answer = co_await std::move(search);
            std::optional<Receipt> found;
            for (const Receipt& r : ReceiptArchive::readResults(answer)) {
                if (r.idtrx == idtrx)
                    found = r;
            }
            if (!found) {
                // Silence decides nothing: ask again later.
                qCWarning(lcArchive, "Scontrino %s non trovato sul portale: annullamento ancora da verificare.",
                    qPrintable(idtrx));
            } else if (found->isVoided()) {
                qCInfo(lcArchive, "Annullamento di %s trovato sul portale: stornato dagli incassi.", qPrintable(idtrx));
                {
                    PreferenceStore::Transaction accepted(m_prefs);
                    m_journal.markAccepted(idtrx);
                    accepted.commit();
                }
                reverse(idtrx, document);
                emit voided(idtrx);
            } else if (!found->annulli) {
                qCInfo(lcArchive, "Scontrino %s ancora valido sul portale: l'annullamento non è avvenuto.",
                    qPrintable(idtrx));
                m_journal.remove(idtrx);
            }
        } catch (const std::exception& e) {
            qCWarning(lcArchive, "Verifica dell'annullamento di %s non riuscita, nuovo tentativo più tardi: %s",
                qPrintable(idtrx), qPrintable(errorText(e)));
        }
        m_running.remove(idtrx);
        emit runningChanged();
    }
    m_reconciling = false;
}
