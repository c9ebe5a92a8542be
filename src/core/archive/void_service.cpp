#include "void_service.h"

#include "archive_log.h"
#include "common/app_error.h"
#include "portal/receipt_service.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/transaction_service.h"

namespace
{
const QString kFailurePrefix = QStringLiteral("Errore durante annullamento: ");
} // namespace

VoidService::VoidService(PreferenceStore& prefs, TransactionService& ledger, PortalClient& portal, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_ledger(ledger)
    , m_portal(portal)
    , m_journal(prefs)
{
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
    if (m_running.contains(idtrx))
        co_return Result{Outcome::AlreadyRunning, {}};
    m_running.insert(idtrx);
    emit runningChanged();

    Result result{Outcome::Failed, {}};
    bool sent = false;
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
    } catch (const std::exception& e) {
        result = Result{Outcome::Failed, kFailurePrefix + failureMessage(errorText(e))};
        qCWarning(lcArchive, "Annullamento di %s non riuscito: %s", qPrintable(idtrx), qPrintable(errorText(e)));
    }
    // A void that did not go through leaves no entry behind.
    if (sent && result.outcome != Outcome::Confirmed) {
        try {
            m_journal.remove(idtrx);
        } catch (const std::exception& e) {
            logErrorToFile(errorText(e), std::nullopt);
        }
    }
    m_running.remove(idtrx);
    emit runningChanged();
    if (result.outcome == Outcome::Confirmed)
        emit voided(idtrx);
    co_return result;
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
    try {
        m_journal.applyReversal(idtrx, document, m_ledger);
    } catch (const std::exception& e) {
        logErrorToFile(
            QStringLiteral("Storno dell'annullamento %1 non registrato: %2").arg(idtrx, errorText(e)), std::nullopt);
    }
    return result;
}
