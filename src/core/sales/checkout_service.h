#pragma once

#include "payment_reading.h"
#include "portal/json_payload.h"
#include "printing/esc_pos_generator.h"
#include "rt_sale_journal.h"
#include "sale_journal.h"
#include "sale_reconciler.h"
#include "unsent_receipt.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class Cart;
class CashDrawer;
class Catalogue;
class CheckoutUi;
class InvoiceService;
class PortalClient;
class PreferenceStore;
class RtSettings;
class SecureStore;
class TransactionService;
class UniversalPrinterService;
class UnsentQueue;
class Wakeup;

// The sale screen that starts a flow. Both print alike; the narrow one's
// "Fattura" stops when the payment question is dismissed.
enum class SaleScreen { Wide, Narrow };

// The sale counter's long business flows: checkout by the portal or the RT
// printer, queuing the cart ("Salva") and sending the queue. They live in the
// sale context, as long as the application, so leaving the sale tab never
// cuts a sale in half. One flow runs at a time: a request made while one runs is ignored,
// so one cart is never sent twice.
//
// A post that ends without an answer after the sale may have left ("da
// verificare") is never taken as refused: the portal is asked whether it
// holds the sale before the sale is sent again. While the portal cannot be
// asked, the sale waits in the queue marked as posted, and is never re-sent
// blindly.
//
// The queue is also sent in the background, every resend interval, but only
// while no flow runs and the cart is empty (no sale is being made); the
// background walk stops before the next entry as soon as the cart fills.
class CheckoutService : public QObject
{
    Q_OBJECT
public:
    // What a sale uses: the stores, the RT settings, the receipt documents
    // (and through them the printer settings), the catalogue whose stock a
    // sale takes off, the cart, the queue, the ledger and the portal.
    struct Parts {
        PreferenceStore& prefs;
        SecureStore& secure;
        const RtSettings& rt;
        UniversalPrinterService& printing;
        Catalogue& catalogue;
        Cart& cart;
        UnsentQueue& queue;
        TransactionService& ledger;
        PortalClient& portal;
    };
    explicit CheckoutService(const Parts& parts, QObject* parent = nullptr);
    ~CheckoutService() override;

    // A post left pending by the last run is looked for as soon as the
    // screens are there (the stock and the printout need them).
    void setUi(CheckoutUi* ui);
    CheckoutUi* ui() const { return m_ui; }
    // The flow that "Fattura" runs after the payment question.
    void setInvoiceService(InvoiceService* invoices);
    // The drawer that the receipt of a cash sale opens; without one no job
    // opens it.
    void setCashDrawer(const CashDrawer* drawer) { m_drawer = drawer; }

    // A flow runs (buttons that start another one stay disabled).
    bool busy() const { return m_busy; }
    // The portal or a printer is being talked to ("Invio in corso…").
    bool sending() const { return m_sending; }
    // A walk over the queue runs.
    bool sendingAll() const { return m_sendingAll; }

    // "Scontrino" (false) and "Fattura" (true).
    QCoro::Task<> checkout(bool isInvoice, SaleScreen screen = SaleScreen::Wide);
    // "Salva": asks the payment and queues the cart.
    QCoro::Task<> saveCart();
    // "Invia tutti".
    QCoro::Task<> sendAllReceipts();
    // The walk of the queue on its own, when no sale is being made: nothing
    // when a flow runs or the cart holds anything. Failures reach the error
    // log only; a pending post is looked for on the portal first.
    QCoro::Task<> resendInBackground();
    // Tries resendInBackground() every interval while the queue (or a pending
    // post) has something to send.
    void startAutoResend(std::chrono::milliseconds interval);
    // A post whose answer never came (journal in "posting"), as found at
    // start-up: looked for on the portal and finished, re-queued or parked.
    QCoro::Task<> resolvePendingPost();
    bool hasPendingPost() const;

    // Queues the current cart with the payment label, with the items' VAT
    // codes, and prints its temporary document. Does not empty the cart.
    void storeUnsentReceipt(const QString& label);
    // With a drawer pulse, the temporary document opens the drawer (a cash
    // sale queued at the counter).
    void storeUnsentReceipt(
        const QString& label, const QList<CartItemModel>& lines, std::optional<DrawerPulse> drawer = std::nullopt);
    // Starts the temporary document of a queued sale; failures reach the error log.
    void printUnsentReceipt(const UnsentReceipt& receipt, std::optional<DrawerPulse> drawer = std::nullopt);
    // Every unit of the queued sale into the cart, lines in order.
    void restoreReceiptToCart(const UnsentReceipt& receipt);

    // Certified sales that could not be written to the takings (a full
    // disk): kept here and written again every few seconds and before the
    // next sale, until they are recorded.
    int unrecordedCount() const { return int(m_unrecorded.size()); }
    // Writes them now; true when none is left.
    bool recordUnrecorded();

    // Certified and recorded sales whose document could not be fetched back
    // or printed, by idtrx, kept under "scontrini_da_ristampare".
    QStringList toReprint() const;
    // Fetches the document and prints it; once printed it leaves the list.
    QCoro::Task<> reprint(QString idtrx);

    // An RT sale that may have been printed without the printer's
    // acknowledgement (a crash, a lost connection): the question for the
    // user, empty otherwise. No RT sale is printed meanwhile.
    QString rtSaleToVerify() const { return m_rtToVerify; }
    // The user's answer from the printer's paper: printed (the sale goes into
    // the takings once, out of the cart) or not (nothing recorded, the cart
    // kept to ring it again). The sale is never printed again by itself.
    void answerRtSaleToVerify(bool printed);
    // At start-up: an RT sale cut short before its payment line is dropped;
    // one cut short after it becomes rtSaleToVerify.
    void recoverRtSaleAtStart();

    static constexpr int RetryIntervalMs = 5000;
    // How long the ledger write waits for the printout of an accepted sale: a
    // printer that does not answer must not hold the next sale for its own
    // time-outs. A printout that fails later is reported when it does.
    static constexpr std::chrono::milliseconds DefaultPrintWait{1000};
    void setPrintWait(std::chrono::milliseconds wait) { m_printWait = wait; }

signals:
    void busyChanged();
    // A queued sale left the queue after it was accepted.
    void receiptSent();
    // A sale of the cart was paid and left it: certified, queued to be sent
    // later, or printed by the RT printer. total: its unit prices summed;
    // paymentCode: the portal's ("PC", "PE", "TR") or the RT printer's line.
    void salePaid(double total, const QString& paymentCode);
    void unrecordedChanged();
    void toReprintChanged();
    void rtSaleToVerifyChanged();

private:
    class FlowGuard;
    struct Printout;

    struct Accepted {
        QString idtrx;
        OrderedJson ownLines; // the accounting lines we sent
        QString ownLabel; // the ledger label of our own document
        double ownRounding = 0.0; // its cash rounding
        // The journal, stock and queue changes were committed with the acceptance.
        bool acceptanceStored = false;
        // The portal's document was fetched and sent to the printer.
        bool printed = false;
        // When they were not: units whose stock is still to be taken off in
        // memory (empty once taken off; only the write is missing) and the
        // queue entry the sale came from.
        QList<QPair<QString, qint64>> stockToTake;
        std::optional<quint64> queueSerial;
    };

    QCoro::Task<> portalRoute(std::optional<QString> code);
    QCoro::Task<> rtRoute(QString kind, QString address);
    // Posts one sale. Accepted: the journal, the stock, the cart and (for a
    // queued sale) the queue change in one transaction and the idtrx comes
    // back; refused: none. Failures of the post reach the caller.
    QCoro::Task<std::optional<Accepted>> post(QList<CartItemModel> lines, VatCodes vatCodes, QString code,
        QString lotteryCode, std::optional<quint64> queueSerial);
    // Fetches, prints and records an accepted document. When anything fails,
    // the ledger is still written from our own accounting lines and the
    // failure reaches the caller.
    // opensDrawer: the sale was paid in cash at the counter just now, so its
    // receipt opens the drawer.
    QCoro::Task<> complete(Accepted accepted, bool announceAfterFetch, bool opensDrawer = false);
    // The local side of an acceptance: out of the queue in memory, then the
    // journal (begun if given), the stock and the queue entry in one
    // transaction, then the cart. What could not be written is carried in
    // the result for the ledger step.
    Accepted acceptSale(const QString& idtrx, const OrderedJson& ownLines, const QString& ownLabel,
        const QList<CartItemModel>& lines, std::optional<quint64> queueSerial,
        const std::optional<SaleJournal::Entry>& toJournal);
    // The journal's pending post looked for on the portal. Found: finished as
    // accepted. Not found: the journal is cleared (from the cart: the sale
    // stays in the cart, or is queued when restored is true). Unknown: parked
    // in the queue marked as posted.
    QCoro::Task<SaleReconciler::Outcome> resolveJournal(bool restored);
    // The journal's pending post into the queue, marked as posted at its send
    // time (or unmarked when the portal said it has no such sale), out of the
    // cart; the journal cleared in the same transaction.
    void parkInQueue(const SaleJournal::Entry& entry, bool posted);
    QCoro::Task<> walkQueue(bool background);

    // The acceptance's own changes (journal, stock, queue) in one transaction.
    void storeAcceptance(Accepted& accepted, const std::optional<SaleJournal::Entry>& toJournal);
    // The ledger lines of an accepted sale, with whatever of the acceptance
    // is still unwritten, and the journal cleared, in one transaction.
    // rounding: the sale's cash rounding, kept beside the takings.
    void storeSale(Accepted& accepted, const OrderedJson& lines, const QString& label, double rounding, bool unprinted);
    // Before a new sale: the unrecorded ones go first; false (and a red
    // message) while they cannot be written.
    bool readyForSale();
    void rememberUnrecorded(Accepted accepted);
    static QCoro::Task<> printDocument(UniversalPrinterService& printing, OrderedJson document, QString lottery,
        std::optional<DrawerPulse> drawer = std::nullopt);
    // Prints, then keeps the outcome in printout and fires its signal from
    // the event loop, whether the printout succeeded or not.
    static QCoro::Task<> printThenSignal(UniversalPrinterService& printing, OrderedJson document, QString lottery,
        std::shared_ptr<Printout> printout, std::optional<DrawerPulse> drawer);
    // The pulse of a payment made at the counter: the drawer's, for cash
    // ("PC" or the RT line "1T") when the drawer is on; none otherwise.
    std::optional<DrawerPulse> drawerFor(const QString& payment) const;
    // Opens the drawer on its own job (the RT printer's receipt has no way
    // to): only when a receipt printer is set up; failures are logged.
    void openDrawerBeside(const QString& payment) const;
    // A certified sale whose printout failed after it was recorded.
    void listForReprint(const QString& idtrx);
    // The failure to the error log, and to the cashier with what to do.
    void reportPrintFailure(const QString& idtrx, const std::exception_ptr& failure);

    // The catalogue's codes, with the codes the lines carry themselves.
    VatCodes vatCodesOf(const QList<CartItemModel>& lines) const;
    void setRtToVerify(const QString& question);
    // The stock, and with a payment the takings and the cart, of a printed RT
    // sale; the caller's transaction makes it one commit with the journal's end.
    void recordRtSale(const RtSaleJournal::Entry& entry, const std::optional<QString>& payment);
    void message(const QString& text, bool error);
    void setFlags(bool busy, bool sending, bool sendingAll);

    PreferenceStore& m_prefs;
    SecureStore& m_secure;
    const RtSettings& m_rt;
    UniversalPrinterService& m_printing;
    Catalogue& m_catalogue;
    Cart& m_cart;
    UnsentQueue& m_queue;
    TransactionService& m_ledger;
    PortalClient& m_portal;
    SaleJournal m_journal;
    CheckoutUi* m_ui = nullptr;
    InvoiceService* m_invoices = nullptr;
    const CashDrawer* m_drawer = nullptr;
    QList<Accepted> m_unrecorded;
    QString m_rtToVerify;
    QTimer m_retry;
    bool m_busy = false;
    bool m_sending = false;
    bool m_sendingAll = false;
    bool m_background = false; // the running walk was started by the timer
    std::chrono::milliseconds m_printWait = DefaultPrintWait;
    QTimer m_resendTimer;
};
