#pragma once

#include "fattura.h"
#include "invoice_journal.h"
#include "invoice_ui.h"
#include "portal/json_payload.h"
#include "sales/cart_item_model.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

class Cart;
class PortalClient;
class RecordStore;
class SecureStore;
class PreferenceStore;

// The invoice checkout: the client is picked and confirmed, checked, the
// invoice is put to the portal and recorded under "fatture_trasmesse" as
// soon as the portal has accepted it, the invoiced units leave the cart, and
// only then does the owner see "Fattura inviata!". It lives in the sale
// context, so closing a page never cuts an invoice in half.
class InvoiceService : public QObject
{
    Q_OBJECT
public:
    // How one send ended.
    struct Outcome {
        bool recorded = false; // the portal accepted it and its record is stored
        bool accepted = false; // the portal accepted it, recorded or not
        // Its PUT got no answer and it was then found on the portal.
        bool found = false;
        // Its PUT got no answer and the portal does not show it (yet), or
        // the cart's units are in such an invoice: it is "da verificare".
        bool toVerify = false;
        QString number;
        QString failure; // the reason shown in red; empty when recorded
    };

    // Clients come from the record store's "clients" box unless a test gives
    // another source.
    InvoiceService(PreferenceStore& prefs, SecureStore& secure, const RecordStore& records, Cart& cart,
        PortalClient& portal, QObject* parent = nullptr);

    void setUi(InvoiceUi* ui) { m_ui = ui; }
    InvoiceUi* ui() const { return m_ui; }
    // Where the picker's clients come from: by default the "clients" box,
    // read where it is; a source given here offers its list instead.
    void setClientSource(std::function<QList<Client>()> source) { m_clients = std::move(source); }
    // Opens the browser; QDesktopServices by default.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    FattureStorage& fattureStorage() { return m_fatture; }
    FattureStorageInviate& fattureStorageInviate() { return m_fattureInviate; }
    InvoiceJournal& journal() { return m_journal; }

    // The invoice branch of checkout for the cart as it is now.
    QCoro::Task<> checkout(VatCodes vatCodes);
    // Checks, sends and records one invoice (no dialogs). An invoice set
    // aside is looked for on the portal first, unless pendingChecked says the
    // caller just did; while one of the same units stays unknown nothing is
    // sent.
    QCoro::Task<Outcome> send(
        Client client, QList<CartItemModel> lines, VatCodes vatCodes, bool pendingChecked = false);

    // The invoice site of the portal, in the browser; a failure goes to the log.
    void openCassettoFiscale();
    static QUrl cassettoFiscaleUrl();

    // See InvoiceJournal::recoverAtStart.
    QString recoverAtStart() { return m_journal.recoverAtStart(); }
    // Asks the portal about the invoices set aside for verification (a PUT
    // without an answer): those it shows, on its list of last numbers or
    // among the issued invoices of their day, are recorded as transmitted. A
    // failure leaves them for the next time and reaches the log only. The
    // cart is not touched (at start-up it holds nothing of theirs).
    QCoro::Task<> reconcilePending();
    bool hasPending() const;
    // Invoices the portal accepted whose record could not be written (a
    // full disk): kept here and written again every few seconds and before
    // the next invoice. True when none is left.
    bool recordUnrecorded();
    int unrecordedCount() const { return int(m_unrecorded.size()); }
    static constexpr int RetryIntervalMs = 5000;

    // The key of the highest number the issued-invoice search showed this
    // year, and up to which day (a lower bound for the next numbering).
    static constexpr const char* issuedBoundKey = "fatture_emesse_massimo";

signals:
    // The portal is being talked to ("Invio in corso…").
    void sendingChanged(bool sending);

private:
    // What a look on the portal made of the invoices set aside.
    struct Verification {
        QList<InvoiceJournal::Entry> found; // recorded now
        QList<InvoiceJournal::Entry> fromCart; // of those, the ones whose units left the cart
        QList<InvoiceJournal::Entry> remaining; // still to verify
        QString unreadable; // why the portal could not be asked; empty when it answered
    };
    // Looks the invoices set aside up on the portal, in the caller's turn and
    // session; the found ones are recorded, and when takeFromCart their
    // units leave the cart in the same commit if the cart holds them.
    QCoro::Task<Verification> lookUpPending(bool takeFromCart);
    // The same in a turn and session of its own.
    QCoro::Task<Verification> verifyPending(bool takeFromCart);
    // The invoices still to verify whose units are all in these lines (or
    // whose units are not known).
    static QList<InvoiceJournal::Entry> ofTheseUnits(
        const QList<InvoiceJournal::Entry>& entries, const QList<CartItemModel>& lines);
    // Why the invoice cannot be issued, or empty.
    QCoro::Task<QString> refusal(Client client, QList<CartItemModel> lines, VatCodes vatCodes);
    QCoro::Task<QString> putAndRecord(Client client, QList<CartItemModel> lines, VatCodes vatCodes, QString companyName,
        QDateTime issuedAt, Outcome* outcome);
    QCoro::Task<> convert(QString number);

    PreferenceStore& m_prefs;
    SecureStore& m_secure;
    Cart& m_cart;
    PortalClient& m_portal;
    const RecordStore& m_records;
    InvoiceJournal m_journal;
    FattureStorage m_fatture;
    FattureStorageInviate m_fattureInviate;
    InvoiceUi* m_ui = nullptr;
    std::function<QList<Client>()> m_clients;
    std::function<bool(const QUrl&)> m_openUrl;
    bool m_reconciling = false;
    QList<Fattura> m_unrecorded;
    QTimer* m_retry = nullptr;
};
