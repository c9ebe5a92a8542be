#pragma once

#include "payment_reading.h"
#include "portal/json_payload.h"
#include "sale_journal.h"
#include "unsent_receipt.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class Cart;
class CheckoutUi;
class PortalClient;
class PreferenceStore;
class TransactionService;
class UnsentQueue;

// The sale counter's long business flows: checkout by the portal or the RT
// printer, queuing the cart ("Salva") and sending the queue. They live in the
// sale context, as long as the application, so leaving the sale tab never
// cuts a sale in half. One flow runs at a time: a request made while one runs is ignored,
// so one cart is never sent twice.
class CheckoutService : public QObject
{
    Q_OBJECT
public:
    CheckoutService(PreferenceStore& prefs, Cart& cart, UnsentQueue& queue, TransactionService& ledger,
        PortalClient& portal, QObject* parent = nullptr);

    void setUi(CheckoutUi* ui) { m_ui = ui; }
    CheckoutUi* ui() const { return m_ui; }

    // A flow runs (buttons that start another one stay disabled).
    bool busy() const { return m_busy; }
    // The portal or a printer is being talked to ("Invio in corso…").
    bool sending() const { return m_sending; }
    // A walk over the queue runs.
    bool sendingAll() const { return m_sendingAll; }

    // "Scontrino" (false) and "Fattura" (true).
    QCoro::Task<> checkout(bool isInvoice);
    // "Salva": asks the payment and queues the cart.
    QCoro::Task<> saveCart();
    // "Invia tutti".
    QCoro::Task<> sendAllReceipts();

    // Queues the current cart with the payment label, with the items' VAT
    // codes, and prints its temporary document. Does not empty the cart.
    void storeUnsentReceipt(const QString& label);
    void storeUnsentReceipt(const QString& label, const QList<CartItemModel>& lines);
    // Starts the temporary document of a queued sale; failures reach the error log.
    static void printUnsentReceipt(const UnsentReceipt& receipt);
    // Every unit of the queued sale into the cart, lines in order.
    void restoreReceiptToCart(const UnsentReceipt& receipt);

signals:
    void busyChanged();
    // A queued sale left the queue after it was accepted.
    void receiptSent();

private:
    class FlowGuard;

    struct Accepted {
        QString idtrx;
        OrderedJson ownLines; // the accounting lines we sent
        QString ownLabel; // the ledger label of our own document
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
    QCoro::Task<> complete(Accepted accepted, bool announceAfterFetch);

    VatCodes catalogueVatCodes() const;
    void message(const QString& text, bool error);
    void setFlags(bool busy, bool sending, bool sendingAll);

    PreferenceStore& m_prefs;
    Cart& m_cart;
    UnsentQueue& m_queue;
    TransactionService& m_ledger;
    PortalClient& m_portal;
    SaleJournal m_journal;
    CheckoutUi* m_ui = nullptr;
    bool m_busy = false;
    bool m_sending = false;
    bool m_sendingAll = false;
};
