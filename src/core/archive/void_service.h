#pragma once

#include "receipt.h"
#include "void_journal.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class PortalClient;
class UniversalPrinterService;
class PreferenceStore;
class TransactionService;

// Voiding a certified document from the archive: the document is fetched
// from the portal, voided there, and its amounts taken out of the day's
// takings exactly once. It lives in the sale context, as long as the
// application, so leaving the archive never cuts a void in half.
class VoidService : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Confirmed, // the portal answered "esito" true; the takings follow
        Refused, // nothing was sent, or the portal refused it: nothing changed
        Failed, // the fetch or the void failed, or the answer was not understood
        AlreadyRunning, // a void of the same document is running; nothing sent
    };
    struct Result {
        Outcome outcome;
        QString message; // for the shop keeper; empty when confirmed or already running
    };

    VoidService(PreferenceStore& prefs, TransactionService& ledger, PortalClient& portal,
        UniversalPrinterService& printing, QObject* parent = nullptr);

    // Why the receipt cannot be voided (already voided, or itself a void);
    // empty when it can.
    static QString refusalFor(const Receipt& receipt);
    // The failure's text as shown after a failed void: the part after its
    // last ":" (the whole text when it has none), trimmed.
    static QString failureMessage(const QString& failureText);
    // How the portal's answer to a void reads: confirmed only with "esito"
    // true; refused with the first error's description when "errori" holds
    // any; anything else is not understood and is not taken as a void.
    static Result judgeAnswer(const nlohmann::ordered_json& answer);

    // Fetches the document and voids it; on an answer with "esito" true the
    // ledger reversal follows, once, and the void document the portal made is
    // printed on the receipt printer for the customer, as a sale's is.
    QCoro::Task<Result> voidReceipt(Receipt receipt);
    bool isVoiding(const QString& idtrx) const { return m_running.contains(idtrx); }

    // At start-up: accepted voids not yet in the ledger are reversed now.
    void recoverAtStart();

    // Voids sent without a known answer (the application ended first).
    bool hasPending() const;
    // Asks the portal about each of them: a document found voided is
    // reversed once, one found still valid is forgotten; when the portal
    // cannot be asked, or does not list it, the entry stays for a later try.
    QCoro::Task<> reconcilePending();

signals:
    void runningChanged();
    // A void was confirmed by the portal.
    void voided(const QString& idtrx);
    // The same, with the document as the archive showed it (its number and
    // amount), for the operations log.
    void voidedReceipt(const Receipt& receipt);
    // The paper copy of a confirmed void could not be printed; the void
    // stands and the document can be reprinted from the archive.
    void printFailed(const QString& idtrx, const QString& message);

private:
    Result finish(const QString& idtrx, const nlohmann::ordered_json& document, const nlohmann::ordered_json& answer);
    // The reversal of a confirmed void; one that cannot be written now is
    // tried again every few seconds.
    void reverse(const QString& idtrx, const nlohmann::ordered_json& document);
    void retryUnwritten();
    // Fetches the void document (voidIdtrx, from the portal's answer) and
    // prints it with a reference to the voided one.
    QCoro::Task<> printVoid(QString sourceIdtrx, QString voidIdtrx, QString sourceNumber);

    PreferenceStore& m_prefs;
    TransactionService& m_ledger;
    PortalClient& m_portal;
    UniversalPrinterService& m_printing;
    VoidJournal m_journal;
    QSet<QString> m_running;
    // Confirmed voids whose reversal could not be written yet.
    QHash<QString, nlohmann::ordered_json> m_unwritten;
    QTimer m_retry;
    bool m_reconciling = false;
};
