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
        QString number;
        QString failure; // the reason shown in red; empty when recorded
    };

    InvoiceService(PreferenceStore& prefs, Cart& cart, PortalClient& portal, QObject* parent = nullptr);

    void setUi(InvoiceUi* ui) { m_ui = ui; }
    InvoiceUi* ui() const { return m_ui; }
    // Where the picker's clients come from (the "clients" box by default).
    void setClientSource(std::function<QList<Client>()> source) { m_clients = std::move(source); }
    // Opens the browser; QDesktopServices by default.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    FattureStorage& fattureStorage() { return m_fatture; }
    FattureStorageInviate& fattureStorageInviate() { return m_fattureInviate; }
    InvoiceJournal& journal() { return m_journal; }

    // The invoice branch of checkout for the cart as it is now.
    QCoro::Task<> checkout(VatCodes vatCodes);
    // Checks, sends and records one invoice (no dialogs).
    QCoro::Task<Outcome> send(Client client, QList<CartItemModel> lines, VatCodes vatCodes);

    // The invoice site of the portal, in the browser; a failure goes to the log.
    void openCassettoFiscale();
    static QUrl cassettoFiscaleUrl();

    // See InvoiceJournal::recoverAtStart.
    QString recoverAtStart() { return m_journal.recoverAtStart(); }
    // Asks the portal about the invoices set aside for verification (a PUT
    // without an answer): those it lists are recorded as transmitted. A
    // failure leaves them for the next time and reaches the log only.
    QCoro::Task<> reconcilePending();
    bool hasPending() const;
    // Invoices the portal accepted whose record could not be written (a
    // full disk): kept here and written again every few seconds and before
    // the next invoice. True when none is left.
    bool recordUnrecorded();
    int unrecordedCount() const { return int(m_unrecorded.size()); }
    static constexpr int RetryIntervalMs = 5000;

signals:
    // The portal is being talked to ("Invio in corso…").
    void sendingChanged(bool sending);

private:
    // Why the invoice cannot be issued, or empty.
    QCoro::Task<QString> refusal(Client client, QList<CartItemModel> lines, VatCodes vatCodes);
    QCoro::Task<QString> putAndRecord(Client client, QList<CartItemModel> lines, VatCodes vatCodes, QString companyName,
        QDateTime issuedAt, Outcome* outcome);
    QCoro::Task<> convert(QString number);

    PreferenceStore& m_prefs;
    Cart& m_cart;
    PortalClient& m_portal;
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
