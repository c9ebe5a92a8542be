/*
 * Takes a cart or a stored receipt through payment, certification on the portal, the printout and
 * the ledger write, so that a crash or a lost answer neither certifies a sale twice nor drops it.
 * A sale is journalled before its post, marked accepted when the portal confirms it, and cleared
 * from the journal in the commit that records the takings. What cannot be sent waits in the queue;
 * what cannot be recorded waits in memory and is retried before the next sale. Flows are
 * coroutines that share the busy flags, so an entry point checks these before it starts one.
 */
#include "checkout_service.h"

#include "cart.h"
#include "catalogue/catalogue.h"
#include "checkout_ui.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "common/json_text.h"
#include "common/wakeup.h"
#include "invoices/invoice_service.h"
#include "portal/portal_client.h"
#include "portal/portal_failure.h"
#include "portal/receipt_service.h"
#include "printing/cash_drawer.h"
#include "printing/printer_settings.h"
#include "printing/printer_status.h"
#include "printing/universal_printer_service.h"
#include "rt/rt_line_writer.h"
#include "rt/rt_settings.h"
#include "sale_journal.h"
#include "sales_log.h"
#include "storage/error_log.h"
#include "storage/installation_settings.h"
#include "storage/portal_credentials.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "takings/transaction_service.h"
#include "unsent_queue.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace
{
const QString kSent = QStringLiteral("Scontrino inviato con successo!");
const QString kUnreachable = QStringLiteral("Portale non raggiungibile: scontrino salvato, verrà inviato più tardi");
// The stored list holds idtrx values, not documents: reprint() fetches the document from the
// portal again. A changed key would orphan the receipts already listed under the old one.
const QString kReprintKey = QStringLiteral("scontrini_da_ristampare");
const QString kUnprinted = QStringLiteral(
    "Scontrino certificato e registrato negli incassi, ma non stampato: ristampalo da \"Scontrini non inviati\"");
const QString kNotRecorded = QStringLiteral("Scontrino certificato ma non registrato negli incassi (%1): nuovo "
                                            "tentativo ogni pochi secondi");
const QString kQueued = QStringLiteral("Errore invio scontrino: scontrino salvato localmente, verra' inviato al "
                                       "server quando la connessione sara' disponibile.");
const QString kNotCertified = QStringLiteral("Scontrino non certificato dal portale: riprovare");
const QString kToVerify = QStringLiteral("Risposta del portale non ricevuta: scontrino da verificare, salvato tra gli "
                                         "scontrini non inviati");
// A prefix: walkQueue() appends the reason the portal gave no answer.
const QString kStillToVerify = QStringLiteral("Scontrino da verificare, portale non raggiungibile: ");

// A post that failed after the sale may have reached the portal.
class LostAnswer : public AppError
{
public:
    using AppError::AppError;
};

// Our own copy of a sale's document: what the ledger records if the
// portal's copy cannot be had, and what the sale is recognised by there.
struct OwnDocument {
    OrderedJson lines;
    QString label;
    // Goes with the lines and the time of sending to SaleReconciler::find() when the answer to a
    // post was lost.
    double total = 0.0;
    double rounding = 0.0; // of a cash payment
};

// Empty when the document cannot be built (sendDC refuses it with its own
// message).
std::optional<OwnDocument> ownDocument(
    const QList<CartItemModel>& lines, const VatCodes& vatCodes, const QString& code, const QString& lotteryCode)
{
    // Built from the same name and prices pairs as the bucket in post(), so that this copy
    // describes the document that is sent.
    CartBucket bucket;
    for (const auto& line : lines)
        bucket.append({line.name, line.prices});
    try {
        // An empty seller is enough here: the lines, the payment and the total are read from the
        // result, and this payload itself is never posted.
        const OrderedJson own
            = buildJsonPayload(CedentePrestatore{}, bucket, vatCodes, code, lotteryCode).documentoCommerciale.toJson();
        OwnDocument doc;
        doc.lines = own.value("elementiContabili", OrderedJson::array());
        const PaymentReading payment
            = readPayment(own.value("vendita", OrderedJson::array()), own.at("ammontareComplessivo"));
        doc.label = payment.label;
        doc.rounding = payment.rounding;
        doc.total = JsonText::numberOrZero(JsonText::member(own, "ammontareComplessivo"));
        return doc;
    } catch (const std::invalid_argument&) {
        // std::nullopt makes post() go on without a journal entry, and walkQueue() treat a receipt
        // already posted as one it cannot look for.
        return std::nullopt;
    }
}

// Gives an empty text for a null pointer and for an exception that is not a std::exception. The
// null test matters because rethrowing a null exception_ptr is undefined behaviour.
QString exceptionText(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
    }
    return QString();
}

// What the cashier is told when the receipt of a certified sale did not
// reach the paper; empty for a failure of another kind.
QString printFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PrintFailure& e) {
        switch (e.kind()) {
        case PrintFailure::Kind::Interrupted:
            return QStringLiteral("Scontrino certificato, ma la stampa si è interrotta: ristamparlo");
        case PrintFailure::Kind::PaperOut:
            return QStringLiteral("Scontrino certificato, ma la stampante è senza carta: ristamparlo");
        case PrintFailure::Kind::CoverOpen:
            return QStringLiteral("Scontrino certificato, ma il coperchio della stampante è aperto: ristamparlo");
        case PrintFailure::Kind::PrinterError:
        case PrintFailure::Kind::NoAnswer:
        case PrintFailure::Kind::BadAnswer:
            return QStringLiteral(
                "Scontrino certificato, ma la stampante non ha confermato la stampa: controllarla e ristamparlo");
        }
    } catch (...) {
    }
    return QString();
}

} // namespace

// How the printout of an accepted sale ended, told once from the event loop.
struct CheckoutService::Printout {
    Wakeup ended;
    // Tells a printout that ended from a wait that merely timed out; failure has a meaning only
    // once this is true, and null then stands for no error.
    bool finished = false;
    std::exception_ptr failure;
};

// The flags of a running flow, reset however the flow ends.
class CheckoutService::FlowGuard
{
public:
    FlowGuard(CheckoutService& service, bool sendingAll)
        : m_service(service)
    {
        m_service.setFlags(true, false, sendingAll);
    }
    ~FlowGuard()
    {
        // Reset before the flags, so that whoever reacts to busyChanged() already finds the
        // background mode over and error messages are shown again.
        m_service.m_background = false;
        m_service.setFlags(false, false, false);
    }

private:
    CheckoutService& m_service;
};

// Neither timer runs after construction: the retry timer starts with the first sale that cannot be
// recorded, the resend timer with startAutoResend().
CheckoutService::CheckoutService(const Parts& parts, QObject* parent)
    : QObject(parent)
    , m_prefs(parts.prefs)
    , m_secure(parts.secure)
    , m_rt(parts.rt)
    , m_printing(parts.printing)
    , m_catalogue(parts.catalogue)
    , m_cart(parts.cart)
    , m_queue(parts.queue)
    , m_ledger(parts.ledger)
    , m_portal(parts.portal)
    , m_journal(parts.prefs)
{
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Never in the middle of a flow: the next sale retries first anyway.
        if (!m_busy)
            recordUnrecorded();
    });
    connect(&m_resendTimer, &QTimer::timeout, this,
        [this] { detach(resendInBackground(), QStringLiteral("Invio automatico degli scontrini")); });
}

CheckoutService::~CheckoutService()
{
    // What could not be written is at least in the error log, with what a
    // support call needs to add it by hand.
    for (const auto& sale : m_unrecorded)
        logErrorToFile(QStringLiteral("Chiusura con una vendita certificata non registrata negli incassi: idtrx %1, "
                                      "%2, righe %3")
                           .arg(sale.idtrx, sale.ownLabel, QString::fromStdString(sale.ownLines.dump())),
            std::nullopt);
}

// A sale left at "posting" by an earlier run is looked for here and not in the constructor,
// because message() has nowhere to show the outcome until a screen is attached. Null detaches the
// screen, and without one no checkout starts.
void CheckoutService::setUi(CheckoutUi* ui)
{
    m_ui = ui;
    if (m_ui && hasPendingPost())
        detach(resolvePendingPost(), QStringLiteral("Verifica della vendita in sospeso"));
}

void CheckoutService::startAutoResend(std::chrono::milliseconds interval)
{
    m_resendTimer.start(interval);
}

// True while the journal holds a post whose answer was never settled. A journal that cannot be
// read counts as no pending post; resolveJournal() is the one that logs the reading error.
bool CheckoutService::hasPendingPost() const
{
    // A certified sale waiting for its ledger write still holds the journal:
    // it is not looked for again.
    if (!m_unrecorded.isEmpty())
        return false;
    try {
        const auto entry = m_journal.current();
        return entry && entry->stage == QLatin1String("posting");
    } catch (const std::exception&) {
        return false;
    }
}

void CheckoutService::setInvoiceService(InvoiceService* invoices)
{
    m_invoices = invoices;
    // Invoice sending touches the middle flag alone: the other two are passed back as they stand,
    // so a running flow keeps its busy state.
    if (invoices)
        connect(invoices, &InvoiceService::sendingChanged, this,
            [this](bool sending) { setFlags(m_busy, sending, m_sendingAll); });
}

// The three flags change together and share one signal, emitted after all of them are set, so a
// listener never sees a half-made change. Setting the same values again emits nothing.
void CheckoutService::setFlags(bool busy, bool sending, bool sendingAll)
{
    if (busy == m_busy && sending == m_sending && sendingAll == m_sendingAll)
        return;
    m_busy = busy;
    m_sending = sending;
    m_sendingAll = sendingAll;
    emit busyChanged();
}

// Errors raised by the background walk go to the log, while its plain messages still reach the
// screen. Without a screen the text is dropped, so a failure that must leave a trace is logged
// separately by the caller.
void CheckoutService::message(const QString& text, bool error)
{
    // The background walk shows no errors: they would come back every
    // interval while the portal is away.
    if (error && m_background) {
        logErrorToFile(text, std::nullopt);
        return;
    }
    if (m_ui)
        m_ui->showMessage(text, error);
}

// The line codes go in after the catalogue's, and insert() replaces the value of an existing key:
// for a name found in both, the line's code wins.
VatCodes CheckoutService::vatCodesOf(const QList<CartItemModel>& lines) const
{
    VatCodes codes;
    for (const auto& entry : m_catalogue.vatCodes())
        codes.insert(entry.key(), entry.value());
    // A free amount's line carries its own code.
    for (const auto& line : lines)
        if (!line.vatCode.isEmpty())
            codes.insert(line.name, line.vatCode);
    return codes;
}

// Picks one of three routes: invoice, RT or portal. The payment is asked first unless the RT is in
// use, and a dismissed choice stops an invoice on the narrow screen alone; on another screen the
// invoice goes on without it.
QCoro::Task<> CheckoutService::checkout(bool isInvoice, SaleScreen screen)
{
    if (m_busy || !m_ui || m_cart.bucket().isEmpty())
        co_return;
    // Placed before the guard, because this step can refuse the sale and there would be no flow to
    // show as busy.
    if (!readyForSale())
        co_return;
    FlowGuard guard(*this, false);
    // The route is the one set now; a change made during the sale holds for the next one.
    const bool useRT = m_rt.useRt();
    // Copied with useRT before the payment question suspends the flow, so that route, kind and
    // address come from the same moment even if the settings change while the cashier is choosing.
    const QString kind = m_rt.kind();
    const QString address = m_rt.ipAddress();

    std::optional<QString> code;
    if (!useRT)
        code = co_await m_ui->choosePayment();

    if (isInvoice && !useRT && !code && screen == SaleScreen::Narrow) {
        message(QStringLiteral("Nessun metodo di pagamento selezionato"), false);
    } else if (isInvoice) {
        // The payment answer plays no part in an invoice.
        if (m_invoices) {
            auto branch = m_invoices->checkout(vatCodesOf(m_cart.bucket()));
            co_await std::move(branch);
        }
    } else if (useRT) {
        auto route = rtRoute(kind, address);
        co_await std::move(route);
    } else {
        auto route = portalRoute(code);
        co_await std::move(route);
    }
    m_ui->focusBarcode();
}

// Sends the current cart and ends in one of four ways: certified and completed, refused and
// queued, never sent and queued, or lost and looked for on the portal. Units leave the cart only
// once the sale is accepted or safely in the queue, so another failure leaves them there to try
// again.
QCoro::Task<> CheckoutService::portalRoute(std::optional<QString> code)
{
    if (!code) {
        message(QStringLiteral("Nessun metodo di pagamento selezionato"), false);
        co_return;
    }
    // Without credentials the portal cannot be asked: say so, and keep the cart.
    auto checking = PortalCredentials::missing(m_secure);
    if (co_await std::move(checking)) {
        message(PortalCredentials::missingText(), true);
        co_return;
    }
    // These three stand outside the try because the handlers and the code after them read them. An
    // empty list in a handler means the failure came before the cart was copied, and then there is
    // no sale to queue.
    QString failure;
    QList<CartItemModel> lines;
    bool lost = false;
    try {
        if (hasPendingPost()) {
            // The last post never got its answer: the portal is asked before
            // anything is sent again, so a press of "Scontrino" cannot
            // certify that sale twice.
            setFlags(true, true, false);
            auto resolving = resolveJournal(false);
            const SaleReconciler::Outcome outcome = co_await std::move(resolving);
            // Found means that the earlier sale has just been completed, Unknown that it was set
            // aside for checking; in both cases this press sends nothing more. NotFound lets the
            // cart go on as a new sale, unless it is empty.
            if (outcome != SaleReconciler::Outcome::NotFound || m_cart.bucket().isEmpty())
                co_return;
        }
        if (*code != QLatin1String("PE"))
            m_cart.setLotteryCode(QString()); // the lottery code goes with electronic payments only
        setFlags(true, true, false);
        // What is sent is the cart as it is now; units added while it is on
        // its way stay in the cart for the next sale.
        lines = m_cart.toCartItemList();
        const VatCodes vatCodes = vatCodesOf(lines);
        const QString lottery = m_cart.lotteryCode();
        const std::optional<quint64> noQueueEntry;
        auto posting = post(lines, vatCodes, *code, lottery, noQueueEntry);
        const auto accepted = co_await std::move(posting);
        // An empty result is a refusal the portal did answer, so the sale can be queued without a
        // mark. A lost answer does not come this way: it arrives as LostAnswer.
        if (accepted) {
            message(kSent, false);
            // Announced before complete(), which waits for the portal and the printer and can
            // still throw.
            emit salePaid(totalOf(lines), *code);
            auto completing = complete(*accepted, false, true);
            co_await std::move(completing);
        } else {
            // The customer pays now: the temporary document opens the drawer.
            storeUnsentReceipt(descrizioneTipoPagamento(*code), lines, drawerFor(*code));
            // Comes after the store on purpose: storeUnsentReceipt() throws when the queue cannot
            // be saved, and the units must then still be in the cart.
            m_cart.removeUnits(lines);
            emit salePaid(totalOf(lines), *code);
            failure = AppError(kQueued).text();
        }
    } catch (const LostAnswer& e) {
        // Only noted here, because co_await is not allowed inside a catch handler; the portal is
        // asked below, after the try block.
        lost = true;
        logErrorToFile(
            QStringLiteral("Nessuna risposta del portale all'invio dello scontrino: ") + e.text(), std::nullopt);
    } catch (const std::exception& e) {
        failure = PortalFailure::counterText(e, PortalFailure::saleNotCertified);
        // Nothing reached the portal: the sale waits in the queue like a
        // refused one, instead of leaving the cashier to guess at "Salva".
        // A failure after the request may have left is never queued here.
        if (wasNeverSent(e) && !lines.isEmpty()) {
            try {
                storeUnsentReceipt(descrizioneTipoPagamento(*code), lines, drawerFor(*code));
                m_cart.removeUnits(lines);
                emit salePaid(totalOf(lines), *code);
                failure = kUnreachable;
            } catch (const std::exception& queueing) {
                failure = errorText(queueing);
            }
        }
    }
    if (lost) {
        auto resolving = resolveJournal(false);
        // With NotFound the cart still holds its units, so the cashier can simply try again. Found
        // and Unknown have already shown their own message in resolveJournal().
        if (co_await std::move(resolving) == SaleReconciler::Outcome::NotFound)
            failure = kNotCertified;
    }
    if (!failure.isEmpty())
        message(failure, true);
}

// The lists and strings are taken by value so that the coroutine owns them while it is suspended.
// Returns the accepted sale, or nothing when the portal answered without accepting. Throws
// LostAnswer when the sale may have been certified, with the journal left in place; other failures
// of the request clear the journal and are rethrown as they came.
QCoro::Task<std::optional<CheckoutService::Accepted>> CheckoutService::post(QList<CartItemModel> lines,
    VatCodes vatCodes, QString code, QString lotteryCode, std::optional<quint64> queueSerial)
{
    CartBucket bucket;
    for (const auto& line : lines)
        bucket.append({line.name, line.prices});

    // Our own copy of the document, journalled before the post with what
    // recognises the sale on the portal should its answer be lost.
    Accepted accepted;
    // Stays false when no document could be built. There is then nothing to recognise the sale by,
    // so a failure is passed on as it is and never becomes LostAnswer.
    bool journaled = false;
    if (const auto own = ownDocument(lines, vatCodes, code, lotteryCode)) {
        accepted.ownLines = own->lines;
        accepted.ownLabel = own->label;
        accepted.ownRounding = own->rounding;
        SaleJournal::Entry entry;
        entry.label = own->label;
        entry.elementiContabili = own->lines;
        entry.total = own->total;
        entry.sentAt = QDateTime::currentDateTime();
        entry.cartItems = lines;
        entry.paymentMethod = descrizioneTipoPagamento(code);
        entry.vatCodes = vatCodes;
        // A queued receipt is tied to the journal by its id, so that resolveJournal() finds the
        // same entry instead of adding a second one. Its own payment label replaces the one
        // derived from the code.
        if (const int index = queueSerial ? m_queue.indexOfSerial(*queueSerial) : -1; index >= 0) {
            entry.queueId = m_queue.receipts().at(index).id;
            entry.paymentMethod = m_queue.receipts().at(index).paymentMethod;
        }
        // Must be written before the request leaves. It stands outside the try below, so if it
        // throws, post() ends here and nothing has been sent.
        m_journal.begin(entry);
        journaled = true;
    }

    // The counter separates failures before the document post from failures during it. If it reads
    // 7 before and 7 after, the document never went out and the journal can be cleared; if it
    // reads 8, the answer may have been lost.
    const quint64 postsBefore = m_portal.documentPosts();
    OrderedJson answer;
    std::exception_ptr failure;
    try {
        auto sending = ApiService::sendDC(m_portal, bucket, vatCodes, code, lotteryCode);
        answer = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a boolean true in "esito" accepts the sale; an answer that is not an object or lacks
    // the field is a refusal, not an error.
    const bool isAccepted = !failure && answer.is_object() && answer.contains("esito") && answer.at("esito") == true;
    if (!isAccepted) {
        if (failure && journaled && m_portal.documentPosts() != postsBefore) {
            bool neverSent = false;
            QString text;
            FailureOrigin origin = FailureOrigin::Application;
            try {
                // Rethrown just to read the exception: its text and origin are carried over into
                // LostAnswer. An exception of an unknown type leaves neverSent false, which is the
                // cautious reading.
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                neverSent = wasNeverSent(e);
                text = errorText(e);
                origin = failureOrigin(e);
            } catch (...) {
            }
            // The sale may be on the portal: the journal keeps it until the
            // portal has been asked.
            if (!neverSent)
                throw LostAnswer(text, origin);
        }
        // Reached when the sale is known not to be certified: refused, failed before the post, or
        // never sent. An entry left behind would make the next sale look for it on the portal
        // first.
        if (journaled)
            m_journal.clear();
        if (failure)
            std::rethrow_exception(failure);
        co_return std::nullopt;
    }

    Accepted done = acceptSale(
        JsonText::member(answer, "idtrx"), accepted.ownLines, accepted.ownLabel, lines, queueSerial, std::nullopt);
    // acceptSale() is not given the rounding, so it is copied over here; complete() needs it if it
    // has to record the sale from our own lines.
    done.ownRounding = accepted.ownRounding;
    if (queueSerial && !m_background)
        m_cart.clearCart(); // sending the queue empties the cart being prepared
    co_return done;
}

// Moves a certified sale out of the place it came from, queue or cart, and then stores that step.
// A failed store does not throw: storeAcceptance() logs it and leaves acceptanceStored false, so
// that the ledger write repeats the work.
CheckoutService::Accepted CheckoutService::acceptSale(const QString& idtrx, const OrderedJson& ownLines,
    const QString& ownLabel, const QList<CartItemModel>& lines, std::optional<quint64> queueSerial,
    const std::optional<SaleJournal::Entry>& toJournal)
{
    Accepted accepted;
    accepted.idtrx = idtrx;
    accepted.ownLines = ownLines;
    accepted.ownLabel = ownLabel;
    accepted.stockToTake = unitsOf(lines);
    accepted.queueSerial = queueSerial;
    // Certified: out of the queue in memory at once, whatever the store
    // says next, so the walk never sends it again.
    if (queueSerial)
        m_queue.removeSerial(*queueSerial);
    else
        m_cart.removeUnits(lines); // its write goes with the acceptance
    storeAcceptance(accepted, toJournal);
    return accepted;
}

// Asks the portal what became of the journalled post and settles it. The restored flag tells
// whether the cart can still be relied on to hold the sale: with false, a sale not found is
// dropped from the journal because its units are still in the cart; with true, it goes to the
// queue. NotFound is also the answer when there is nothing to settle.
QCoro::Task<SaleReconciler::Outcome> CheckoutService::resolveJournal(bool restored)
{
    std::optional<SaleJournal::Entry> entry;
    try {
        entry = m_journal.current();
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Vendita in corso illeggibile: ") + errorText(e), std::nullopt);
    }
    if (!entry || entry->stage != QLatin1String("posting"))
        co_return SaleReconciler::Outcome::NotFound;

    auto finding = SaleReconciler::find(m_portal, entry->total, entry->elementiContabili, entry->sentAt);
    const SaleReconciler::Result result = co_await std::move(finding);
    // Looked up after the wait, since the queue may have changed in the meantime. The journal
    // knows the receipt by id, while the queue's operations here take the serial.
    std::optional<quint64> serial;
    if (const int index = entry->queueId.isEmpty() ? -1 : m_queue.indexOfId(entry->queueId); index >= 0)
        serial = m_queue.serialAt(index);

    switch (result.outcome) {
    case SaleReconciler::Outcome::Found: {
        qCInfo(lcSales, "Vendita di €%.2f trovata sul portale (%s): registrata una volta.", entry->total,
            qPrintable(result.idtrx));
        Accepted done
            = acceptSale(result.idtrx, entry->elementiContabili, entry->label, entry->cartItems, serial, std::nullopt);
        if (serial)
            emit receiptSent();
        message(kSent, false);
        // A failure in here is shown but does not change the outcome: the sale is on the portal,
        // and a caller that saw anything but Found might send it again.
        try {
            auto completing = complete(std::move(done), false);
            co_await std::move(completing);
        } catch (const std::exception& e) {
            message(errorText(e), true);
        }
        break;
    }
    case SaleReconciler::Outcome::NotFound:
        qCInfo(lcSales, "Vendita di €%.2f non trovata sul portale: non certificata.", entry->total);
        if (serial || restored) {
            parkInQueue(*entry, false);
        } else {
            // A sale just tried from the cart: its units were never taken out, so clearing the
            // journal loses nothing.
            m_journal.clear();
        }
        break;
    case SaleReconciler::Outcome::Unknown:
        logErrorToFile(QStringLiteral("Scontrino da verificare: ") + result.failure, std::nullopt);
        parkInQueue(*entry, true);
        message(kToVerify, true);
        break;
    }
    co_return result.outcome;
}

// Moves the journalled sale to the queue, or updates the entry it came from. With posted true the
// entry carries the time of the post, which makes walkQueue() ask the portal before sending; with
// false the mark is removed and the entry is sent like any other.
void CheckoutService::parkInQueue(const SaleJournal::Entry& entry, bool posted)
{
    std::optional<QDateTime> mark;
    // Falls back to the present time when the stored one is invalid: an entry without a valid mark
    // could be sent again without asking the portal.
    if (posted)
        mark = entry.sentAt.isValid() ? entry.sentAt : QDateTime::currentDateTime();
    const int index = entry.queueId.isEmpty() ? -1 : m_queue.indexOfId(entry.queueId);
    std::optional<quint64> added;
    try {
        // Queue entry and journal change in one commit, so that a crash between the two can
        // neither lose the sale nor leave it in both places.
        PreferenceStore::Transaction transaction(m_prefs);
        if (index >= 0) {
            m_queue.setPostedAt(m_queue.serialAt(index), mark);
        } else {
            UnsentReceipt receipt = UnsentReceipt::create(entry.cartItems, entry.paymentMethod, entry.vatCodes);
            receipt.postedAt = mark;
            added = m_queue.append(std::move(receipt));
        }
        m_queue.saveUnsentReceiptsToPrefs();
        m_journal.clear();
        transaction.commit();
    } catch (const std::exception& e) {
        // The journal still holds it: it is looked for again before any send.
        if (added)
            m_queue.removeSerial(*added);
        logErrorToFile(QStringLiteral("Scontrino da verificare non salvato: ") + errorText(e), std::nullopt);
        return;
    }
    // A new entry means the sale came from a cart: its temporary document is printed and its units
    // leave the cart, but only now that the queue is stored. An entry that was already queued
    // needs neither.
    if (added) {
        printUnsentReceipt(m_queue.receipts().at(m_queue.indexOfSerial(*added)));
        m_cart.removeUnits(entry.cartItems);
    }
}

// Fetches the certified document, prints it and records the takings. If any of this fails before
// the sale is recorded, it is recorded from our own lines instead. Throws only when that second
// write fails too, after the sale has been put aside for retry. With announceAfterFetch the
// success message waits for the document; the other callers have already shown it.
QCoro::Task<> CheckoutService::complete(Accepted accepted, bool announceAfterFetch, bool opensDrawer)
{
    std::exception_ptr failure;
    bool recorded = false;
    try {
        auto fetching = ReceiptService::getScontrino(m_portal, accepted.idtrx);
        const OrderedJson document = co_await std::move(fetching);
        // Leads to the fallback below, like the other failures in this block: the sale is
        // certified even if its document cannot be had.
        if (!document.is_object() || document.empty())
            throw AppError(QStringLiteral("Scontrino non trovato"));
        if (announceAfterFetch)
            message(kSent, false);
        const OrderedJson dc = document.value("documentoCommerciale", OrderedJson::object());
        const PaymentReading payment = readPayment(dc.value("vendita", OrderedJson::array()),
            dc.contains("ammontareComplessivo") ? dc.at("ammontareComplessivo") : OrderedJson());

        const QString lottery = m_cart.lotteryCode();
        // The printout goes ahead of the ledger write: until that write the
        // journal's "accepted" stage records the sale at the next start.
        // With no receipt printer set up nothing is sent: the sale is kept
        // for reprint and the cashier is told why there is no paper.
        const bool noPrinter = !accepted.printed && !m_printing.settings().configured();
        // On the heap and shared, because the print job may go on after the wait below has run out
        // and this coroutine has ended.
        const auto printout = std::make_shared<Printout>();
        if (accepted.printed || noPrinter) {
            printout->finished = true;
            // Nothing will be printed, so the wakeup is fired from here; through the event loop,
            // because nobody is listening yet at this point.
            QTimer::singleShot(0, &printout->ended, &Wakeup::fire);
        } else {
            // Only a cash document opens the drawer, whatever was asked.
            const std::optional<DrawerPulse> drawer = opensDrawer ? drawerFor(payment.code) : std::nullopt;
            detach(printThenSignal(m_printing, document, lottery, printout, drawer),
                QStringLiteral("Stampa dello scontrino"));
        }
        m_cart.setLotteryCode(QString());
        // Ends when the printout does or after m_printWait, whichever comes first. The result is
        // not looked at: the finished flag tells the two apart.
        auto waiting = qCoro(&printout->ended, &Wakeup::fired, m_printWait);
        co_await std::move(waiting);

        // A printout still under way is not a missing one: it is judged
        // when it ends.
        const bool failedAlready = printout->finished && printout->failure;
        // Also true for a printout still under way, so that a second ledger attempt does not list
        // it for reprint. If it fails later, the handler connected below lists it.
        accepted.printed = !failedAlready && !noPrinter;
        // Nothing suspends between this test and the connect, so the end of the printout cannot
        // slip in between them unheard. The handler keeps printout alive and copies the idtrx,
        // since accepted is gone by the time it runs.
        if (!printout->finished) {
            const QString idtrx = accepted.idtrx;
            connect(
                &printout->ended, &Wakeup::fired, this,
                [this, printout, idtrx] {
                    if (!printout->failure)
                        return;
                    listForReprint(idtrx);
                    reportPrintFailure(idtrx, printout->failure);
                },
                Qt::SingleShotConnection);
        }
        storeSale(accepted, dc.value("elementiContabili", OrderedJson::array()), payment.label, payment.rounding,
            failedAlready || noPrinter);
        // Set right after the write: a failure in the messages that follow must not lead to the
        // fallback, which would record the sale again.
        recorded = true;
        if (noPrinter)
            message(PrinterSettings::notConfiguredText(), true);
        else if (failedAlready)
            reportPrintFailure(accepted.idtrx, printout->failure);
    } catch (...) {
        failure = std::current_exception();
    }
    if (recorded)
        co_return;
    // Repeated here because the failure may have come before the lottery code was cleared above,
    // and the code must not pass to the next customer.
    m_cart.setLotteryCode(QString());
    // Certified all the same: it counts in the takings, from the lines we sent.
    const QString ownLabel = accepted.ownLabel;
    try {
        storeSale(accepted, accepted.ownLines, ownLabel, accepted.ownRounding, !accepted.printed);
    } catch (const std::exception& e) {
        // Kept in memory and written again until it is recorded; never
        // dropped in silence.
        logErrorToFile(QStringLiteral("Registrazione dell'incasso non riuscita: ") + errorText(e), std::nullopt);
        const QString error = errorText(e);
        // Handed over before the throw, so the sale is already in the retry list when the caller
        // shows the error.
        rememberUnrecorded(std::move(accepted));
        throw AppError(kNotRecorded.arg(error));
    }
    if (accepted.printed) {
        // Printed, and recorded at the second attempt: nothing is missing.
        logErrorToFile(QStringLiteral("Scontrino %1 registrato al secondo tentativo: %2")
                           .arg(accepted.idtrx, exceptionText(failure)),
            std::nullopt);
        co_return;
    }
    // Recorded: only the printout is missing, and it can be printed again.
    reportPrintFailure(accepted.idtrx, failure);
}

// Runs detached from complete() and lets no printing error out: it is kept in the shared state
// instead. The document and the lottery code are its own copies, while the printer service is held
// by reference and has to outlive the job.
QCoro::Task<> CheckoutService::printThenSignal(UniversalPrinterService& printing, OrderedJson document, QString lottery,
    std::shared_ptr<Printout> printout, std::optional<DrawerPulse> drawer)
{
    try {
        auto job = printDocument(printing, std::move(document), std::move(lottery), drawer);
        co_await std::move(job);
    } catch (...) {
        printout->failure = std::current_exception();
    }
    // Set before the wakeup is scheduled, because whoever is woken decides by this flag whether
    // the printout has ended.
    printout->finished = true;
    // Fired from the event loop, so that a waiter that is not yet listening
    // still hears it.
    QTimer::singleShot(0, &printout->ended, &Wakeup::fire);
}

// For a printout that fails after the sale was recorded; storeSale() lists the failures known by
// then. An idtrx already listed is not added twice. The signal goes out even if the write failed.
void CheckoutService::listForReprint(const QString& idtrx)
{
    try {
        if (!toReprint().contains(idtrx))
            m_prefs.setStringList(kReprintKey, toReprint() + QStringList{idtrx});
    } catch (const std::exception& e) {
        logErrorToFile(
            QStringLiteral("Scontrino %1 da ristampare non salvato: %2").arg(idtrx, errorText(e)), std::nullopt);
    }
    emit toReprintChanged();
}

void CheckoutService::reportPrintFailure(const QString& idtrx, const std::exception_ptr& failure)
{
    logErrorToFile(QStringLiteral("Scontrino %1 certificato ma non stampato: %2").arg(idtrx, exceptionText(failure)),
        std::nullopt);
    // A printer fault gets its own dialog with the idtrx. Another kind of failure gives an empty
    // text and the general message, which is passed as no error and so appears during the
    // background walk too.
    const QString text = printFailureText(failure);
    if (text.isEmpty())
        message(kUnprinted, false);
    else if (m_ui && !m_background) // the background walk's failures stay in the log
        m_ui->showPrintFailure(text, idtrx);
}

// Gives a pulse for two payment codes, and none if no drawer is set. "PC" must match exactly,
// while "1T" matches in either case: "1t" opens the drawer, "pc" does not.
std::optional<DrawerPulse> CheckoutService::drawerFor(const QString& payment) const
{
    if (!m_drawer || (payment != QLatin1String("PC") && payment.toUpper() != QLatin1String("1T")))
        return std::nullopt;
    return m_drawer->pulse();
}

// Opens the drawer by itself, without a receipt to carry the pulse. The value from drawerFor()
// also proves that m_drawer is set, which the call below relies on.
void CheckoutService::openDrawerBeside(const QString& payment) const
{
    if (!drawerFor(payment) || !m_printing.settings().configured())
        return;
    detach(m_drawer->open(m_printing), QStringLiteral("Apertura del cassetto"));
}

// Turns the portal's document into what the printer service takes. Missing sections become empty
// ones and a missing "resoAnnullo" reads as "Vendita". Printing errors pass through to the caller:
// printThenSignal() keeps them, reprint() shows them.
QCoro::Task<> CheckoutService::printDocument(
    UniversalPrinterService& printing, OrderedJson document, QString lottery, std::optional<DrawerPulse> drawer)
{
    const OrderedJson dc = document.value("documentoCommerciale", OrderedJson::object());
    const OrderedJson lines = dc.value("elementiContabili", OrderedJson::array());
    const OrderedJson vendita = dc.value("vendita", OrderedJson::array());

    PrintableReceipt receipt;
    receipt.numeroProgressivo
        = JsonText::member(document.value("datiTrasmissione", OrderedJson::object()), "numeroProgressivo");
    receipt.data = JsonText::member(dc, "dataOra");
    receipt.tipoOperazione = JsonText::member(dc, "resoAnnullo", QStringLiteral("Vendita"));
    receipt.ammontareComplessivo = JsonText::numberOrZero(JsonText::member(dc, "ammontareComplessivo"));
    const PaymentReading payment
        = readPayment(vendita, dc.contains("ammontareComplessivo") ? dc.at("ammontareComplessivo") : OrderedJson());
    // An empty lottery code is passed as no code at all.
    auto printingJob
        = printing.printAutomaticallyESC(lottery.isEmpty() ? std::nullopt : std::optional<QString>(lottery), lines,
            payment.label, receipt, payment.rounding, payment.amountPaid, drawer);
    co_await std::move(printingJob);
}

// Stores in one commit that the sale is accepted, with the stock, the queue and the cart as they
// are afterwards. The toJournal entry is for a sale found on the portal from the queue: it has no
// journal entry yet, so one is begun and marked accepted here.
void CheckoutService::storeAcceptance(Accepted& accepted, const std::optional<SaleJournal::Entry>& toJournal)
{
    try {
        PreferenceStore::Transaction transaction(m_prefs);
        if (toJournal)
            m_journal.begin(*toJournal);
        if (toJournal || m_journal.current())
            m_journal.markAccepted(accepted.idtrx);
        // The catalogue takes the units off in memory before it writes.
        const auto units = std::exchange(accepted.stockToTake, {});
        m_catalogue.decrementStock(units);
        if (accepted.queueSerial)
            m_queue.saveUnsentReceiptsToPrefs();
        // The emptied cart in the same commit: one disk sync fewer ahead of the printout.
        m_cart.writePendingSave();
        transaction.commit();
        accepted.acceptanceStored = true;
    } catch (const std::exception& e) {
        m_cart.saveCartToPrefs(); // rolled back with the rest: written on its own
        // The portal has the sale: carry on, the ledger step writes these again.
        logErrorToFile(
            QStringLiteral("Vendita accettata, salvataggio locale non riuscito: ") + errorText(e), std::nullopt);
    }
}

// Records the takings and closes the journal in one commit: as long as the journal holds the sale,
// it is not in the ledger. Throws if anything fails, and accepted is then still marked as not
// stored, if it was, so the next attempt repeats that part as well.
void CheckoutService::storeSale(
    Accepted& accepted, const OrderedJson& lines, const QString& label, double rounding, bool unprinted)
{
    PreferenceStore::Transaction transaction(m_prefs);
    if (!accepted.acceptanceStored) {
        m_catalogue.decrementStock(accepted.stockToTake); // empty: writes what memory holds
        if (accepted.queueSerial)
            m_queue.saveUnsentReceiptsToPrefs();
    }
    m_ledger.processElementiContabiliAndAddTransactions(lines, label);
    m_ledger.addCashRounding(rounding);
    // In the same commit as the takings, so that a recorded sale without paper cannot be missing
    // from the reprint list.
    if (unprinted && !accepted.idtrx.isEmpty())
        m_prefs.setStringList(kReprintKey, toReprint() + QStringList{accepted.idtrx});
    m_journal.clear();
    transaction.commit();
    accepted.acceptanceStored = true;
    accepted.stockToTake.clear();
    if (unprinted)
        emit toReprintChanged();
}

// Keeps the sale in memory and starts the retry timer. While the list is not empty, readyForSale()
// blocks new sales and hasPendingPost() answers false.
void CheckoutService::rememberUnrecorded(Accepted accepted)
{
    m_unrecorded.append(std::move(accepted));
    m_retry.start();
    emit unrecordedChanged();
}

// Writes the waiting sales oldest first and stops at the first failure, leaving that one and those
// after it for the next try. With three waiting and the second failing, one is removed, two stay,
// the signal goes out and the result is false. An empty list gives true at once.
bool CheckoutService::recordUnrecorded()
{
    const int before = int(m_unrecorded.size());
    while (!m_unrecorded.isEmpty()) {
        // A reference, not a copy: what storeSale() changes in the entry has to last until the
        // next attempt.
        Accepted& first = m_unrecorded.first();
        try {
            storeSale(first, first.ownLines, first.ownLabel, first.ownRounding, !first.printed);
        } catch (const std::exception& e) {
            logErrorToFile(
                QStringLiteral("Registrazione dell'incasso ancora non riuscita: ") + errorText(e), std::nullopt);
            break;
        }
        m_unrecorded.removeFirst();
    }
    if (m_unrecorded.isEmpty())
        m_retry.stop();
    if (m_unrecorded.size() != before)
        emit unrecordedChanged();
    return m_unrecorded.isEmpty();
}

// A new sale would begin its own journal entry while the unrecorded one still needs the journal,
// so nothing is sold until the backlog is written.
bool CheckoutService::readyForSale()
{
    if (recordUnrecorded())
        return true;
    message(QStringLiteral("Prima di una nuova vendita va registrata quella già certificata: libera spazio sul disco"),
        true);
    return false;
}

// A list that cannot be read is logged and taken as empty, so callers need not handle an
// exception.
QStringList CheckoutService::toReprint() const
{
    try {
        return m_prefs.getStringList(kReprintKey).value_or(QStringList());
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return {};
    }
}

// Prints again a certified receipt that is still listed; an idtrx not in the list is ignored. The
// receipt is struck off only after printing has ended without error, so a failed attempt can be
// repeated.
QCoro::Task<> CheckoutService::reprint(QString idtrx)
{
    if (m_busy || !toReprint().contains(idtrx))
        co_return;
    FlowGuard guard(*this, false);
    setFlags(true, true, false);
    try {
        auto fetching = ReceiptService::getScontrino(m_portal, idtrx);
        const OrderedJson document = co_await std::move(fetching);
        if (!document.is_object() || document.empty())
            throw AppError(QStringLiteral("Scontrino non ancora disponibile sul portale"));
        auto printing = printDocument(m_printing, document, QString());
        co_await std::move(printing);
        // Read again after the waits, since a late print failure may have added another receipt to
        // the list in the meantime.
        QStringList left = toReprint();
        left.removeAll(idtrx);
        m_prefs.setStringList(kReprintKey, left);
        emit toReprintChanged();
        message(QStringLiteral("Scontrino ristampato"), false);
    } catch (const std::exception& e) {
        message(QStringLiteral("Ristampa non riuscita: ") + PortalFailure::counterText(e), true);
    }
}

// Stores the whole cart without emptying it; removing the units is left to the caller.
void CheckoutService::storeUnsentReceipt(const QString& label)
{
    storeUnsentReceipt(label, m_cart.toCartItemList());
}

// Prints the temporary document and puts the sale in the queue. Throws when the queue cannot be
// saved, after taking the entry out again, so a caller may remove the units from the cart only
// once this has returned.
void CheckoutService::storeUnsentReceipt(
    const QString& label, const QList<CartItemModel>& lines, std::optional<DrawerPulse> drawer)
{
    // Narrowed to the names in this sale; a name without a code is left out rather than stored
    // with an empty one.
    QHash<QString, QString> vatCodes;
    const VatCodes catalogueCodes = vatCodesOf(lines);
    for (const auto& line : lines)
        if (const auto it = catalogueCodes.constFind(line.name); it != catalogueCodes.constEnd())
            vatCodes.insert(line.name, *it);
    UnsentReceipt receipt = UnsentReceipt::create(lines, label, vatCodes);

    printUnsentReceipt(receipt, drawer);
    auto& queue = m_queue;
    const quint64 serial = queue.append(std::move(receipt));
    try {
        queue.saveUnsentReceiptsToPrefs();
    } catch (...) {
        // Not kept: the sale stays in the cart instead.
        queue.removeSerial(serial);
        throw;
    }
    message(QStringLiteral("Scontrino salvato localmente"), false);
}

// Puts the cart in the queue without asking the portal. The payment is still chosen, because its
// label is stored with the receipt; if the choice is dismissed, the cart stays as it was.
QCoro::Task<> CheckoutService::saveCart()
{
    if (m_busy || !m_ui || m_cart.bucket().isEmpty())
        co_return;
    FlowGuard guard(*this, false);
    // Copied before the payment question: units added while it is open are not part of this
    // receipt and stay in the cart.
    const QList<CartItemModel> lines = m_cart.toCartItemList();
    const std::optional<QString> code = co_await m_ui->choosePayment();
    if (code) {
        try {
            storeUnsentReceipt(descrizioneTipoPagamento(*code), lines);
            m_cart.removeUnits(lines);
            emit salePaid(totalOf(lines), *code);
        } catch (const std::exception& e) {
            message(errorText(e), true);
        }
    }
    m_ui->focusBarcode();
}

// Returns without waiting for the paper, so storing the sale does not depend on how the printout
// goes.
void CheckoutService::printUnsentReceipt(const UnsentReceipt& receipt, std::optional<DrawerPulse> drawer)
{
    detach(m_printing.printAutomaticallyResoconto(receipt.paymentMethod,
               PrintableUnsentReceipt{receipt.id, receipt.timestamp, toBucket(receipt.cartItems)}, drawer),
        QStringLiteral("Stampa del documento provvisorio"));
}

// Adds the receipt's lines to whatever the cart already holds, and leaves the queue as it is.
void CheckoutService::restoreReceiptToCart(const UnsentReceipt& receipt)
{
    m_cart.addLines(receipt.cartItems);
}

QCoro::Task<> CheckoutService::sendAllReceipts()
{
    if (m_busy || !readyForSale())
        co_return;
    auto walking = walkQueue(false);
    co_await std::move(walking);
}

QCoro::Task<> CheckoutService::resendInBackground()
{
    // Gives way to a running flow and to a cart in use. The waiting sales are tried directly and
    // not through readyForSale(), whose message would come back at each interval. An empty queue
    // is still walked if a post is pending.
    if (m_busy || !m_ui || !m_cart.bucket().isEmpty() || !recordUnrecorded()
        || (m_queue.size() == 0 && !hasPendingPost()))
        co_return;
    auto walking = walkQueue(true);
    co_await std::move(walking);
}

// Takes the cart as unrelated to the journalled sale, hence the true: if the portal does not have
// it, the sale goes to the queue.
QCoro::Task<> CheckoutService::resolvePendingPost()
{
    if (m_busy || !hasPendingPost())
        co_return;
    FlowGuard guard(*this, false);
    setFlags(true, true, false);
    auto resolving = resolveJournal(true);
    co_await std::move(resolving);
}

// Sends the queued receipts one after the other. One that fails stays in the queue and is passed
// over, so it does not hold up the rest. Before anything is sent, a pending post is settled,
// because the journal is needed for the next one.
QCoro::Task<> CheckoutService::walkQueue(bool background)
{
    FlowGuard guard(*this, true);
    m_background = background;
    setFlags(true, true, true);
    if (hasPendingPost()) {
        auto resolving = resolveJournal(true);
        co_await std::move(resolving);
        if (hasPendingPost())
            co_return; // not parked: nothing is sent over it
    }
    auto& queue = m_queue;
    int index = 0;
    while (index < queue.size()) {
        // A sale is being made: the background walk gives way.
        if (background && !m_cart.bucket().isEmpty())
            break;
        // The serial names the entry for the rest of the round, while its position may shift
        // during the waits. The receipt is copied for the same reason: acceptance removes it from
        // the queue.
        const quint64 serial = queue.serialAt(index);
        const UnsentReceipt receipt = queue.receipts().at(index);

        const QList<CartItemModel> lines = receipt.linesToSend();
        const VatCodes vatCodes = receipt.vatCodesToSend(vatCodesOf(lines));

        std::optional<Accepted> accepted;
        QString failure;
        const QString code = paymentCodeForLabel(receipt.paymentMethod);
        const QString lottery = m_cart.lotteryCode();
        const std::optional<quint64> entry = serial;
        bool send = true;
        if (receipt.postedAt) {
            // Posted once without an answer: the portal may hold it.
            const auto own = ownDocument(lines, vatCodes, code, lottery);
            SaleReconciler::Result found;
            if (own) {
                auto finding = SaleReconciler::find(m_portal, own->total, own->lines, *receipt.postedAt);
                found = co_await std::move(finding);
            } else {
                found.failure = found.shownFailure = QStringLiteral("documento non valido");
            }
            if (found.outcome == SaleReconciler::Outcome::Found) {
                SaleJournal::Entry journal;
                journal.label = own->label;
                journal.elementiContabili = own->lines;
                journal.total = own->total;
                journal.sentAt = *receipt.postedAt;
                journal.cartItems = lines;
                journal.paymentMethod = receipt.paymentMethod;
                journal.queueId = receipt.id;
                // The entry goes along because this sale is not in the journal: should the program
                // stop before the ledger write, the journal then has the sale as accepted.
                accepted = acceptSale(found.idtrx, own->lines, own->label, lines, entry, journal);
                if (!background)
                    m_cart.clearCart();
                // Already certified, so it goes straight to completion without a second post.
                send = false;
            } else if (found.outcome == SaleReconciler::Outcome::NotFound) {
                // The portal does not have it, so the mark is removed and the receipt is sent in
                // this same round. If the removal cannot be stored, the receipt is not sent and
                // waits for the next walk.
                try {
                    PreferenceStore::Transaction transaction(m_prefs);
                    queue.setPostedAt(serial, std::nullopt);
                    queue.saveUnsentReceiptsToPrefs();
                    transaction.commit();
                } catch (const std::exception& e) {
                    failure = errorText(e);
                    send = false;
                }
            } else {
                failure = kStillToVerify + found.shownFailure;
                send = false;
            }
        }
        if (send) {
            try {
                auto posting = post(lines, vatCodes, code, lottery, entry);
                accepted = co_await std::move(posting);
                // Turns a refusal into an exception, so that it gets its message from the same
                // handler as the other failures.
                if (!accepted)
                    throw AppError(QStringLiteral("Errore durante l'invio. "));
            } catch (const LostAnswer& e) {
                // Marked as posted: the next walk asks the portal first.
                if (const auto pending = m_journal.current())
                    parkInQueue(*pending, true);
                failure = kStillToVerify + PortalFailure::counterText(e);
            } catch (const std::exception& e) {
                failure = PortalFailure::counterText(e, PortalFailure::receiptStaysQueued);
            }
        }
        if (!failure.isEmpty()) {
            message(QStringLiteral("Errore! ") + failure, true);
            // Moves on only after a failure. A sent receipt has left the queue, so the same index
            // already points to the next one: with A, B, C, sending A leaves B at 0; if B then
            // fails, the index becomes 1, which is C.
            ++index;
        } else {
            // Already out of the queue: it is never certified twice.
            emit receiptSent();
            try {
                // An empty failure guarantees that accepted is set, either by the search on the
                // portal or by the post.
                auto completing = complete(*accepted, true);
                co_await std::move(completing);
            } catch (const std::exception& e) {
                message(QStringLiteral("Errore! ") + errorText(e), true);
            }
        }
        // A short pause between receipts, skipped when none is left.
        if (index < queue.size())
            co_await QCoro::sleepFor(150ms);
    }
    // Writes the queue once more as memory has it, which also covers a receipt sent in this walk
    // whose removal could not be stored at the time.
    try {
        queue.saveUnsentReceiptsToPrefs();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}
