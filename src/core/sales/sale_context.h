#pragma once

#include "archive/receipt_archive.h"
#include "archive/void_service.h"
#include "cart.h"
#include "checkout_service.h"
#include "invoices/invoice_archive.h"
#include "invoices/invoice_service.h"
#include "portal/portal_client.h"
#include "printing/cash_drawer.h"
#include "rt/rt_settings.h"
#include "takings/daily_close_service.h"
#include "takings/daily_total_notifier.h"
#include "takings/transaction_service.h"
#include "unsent_queue.h"

#include <QObject>

class AppContext;
class PreferenceStore;
class BackupService;

// The state of selling, owned in one place for the life of the application
// (or of one test), inside the app context: the cart, the queue of unsent
// receipts, the day's total, the ledger, the portal client (tokens, session,
// operation queue) and the checkout, void, invoice and daily close flows that
// work on them, with the stores, settings and catalogue of the app context.
class SaleContext : public QObject
{
    Q_OBJECT
    // A message for the shop keeper about damaged sale data set aside;
    // empty once shown (clearNotice).
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
public:
    explicit SaleContext(AppContext& app, QObject* parent = nullptr);
    ~SaleContext() override;

    AppContext& app() const { return m_app; }
    PreferenceStore& prefs() const { return m_prefs; }
    // The app context's RT printer settings.
    RtSettings& rtSettings() { return m_rtSettings; }
    // The one owner of the cash drawer settings.
    CashDrawer& cashDrawer() { return m_cashDrawer; }
    Cart& cart() { return m_cart; }
    UnsentQueue& unsentQueue() { return m_unsent; }
    DailyTotalNotifier& dailyTotal() { return m_dailyTotal; }
    TransactionService& ledger() { return m_ledger; }
    CheckoutService& checkout() { return m_checkout; }
    VoidService& voids() { return m_void; }
    ReceiptArchive& archive() { return m_archive; }
    DailyCloseService& dailyClose() { return m_dailyClose; }
    PortalClient& portal() { return m_portal; }
    InvoiceService& invoices() { return m_invoices; }
    InvoiceArchive& invoiceArchive() { return m_invoiceArchive; }
    // The whole-shop backups, set by the start sequence that owns them; none
    // where nobody composed them.
    BackupService* backups() const { return m_backups; }
    void setBackups(BackupService* backups) { m_backups = backups; }

    // The start-up steps on the stored sale state: damaged takings keys are
    // set aside, a sale accepted (or a void confirmed) just before the last
    // run ended goes into the takings (an RT sale left without the printer's
    // acknowledgement waits for the user's answer), then the queue is read;
    // a post left without its answer is
    // then looked for on the portal, and the background resend of the queue
    // starts. Failures reach the error log.
    void recoverAtStart();

    QString notice() const { return m_notice; }
    void clearNotice();

    // The QML engine (or any object) that shows this context; its QML types
    // find the context through it.
    void attachTo(QObject* engine);
    static SaleContext* of(const QObject* engine);

signals:
    void noticeChanged();

private:
    void addNotice(const QString& text);
    void reconcilePendingVoids();
    void reconcilePendingInvoices();

    AppContext& m_app;
    PreferenceStore& m_prefs;
    BackupService* m_backups = nullptr;
    RtSettings& m_rtSettings;
    CashDrawer m_cashDrawer{m_prefs};
    QString m_notice;
    Cart m_cart;
    UnsentQueue m_unsent;
    DailyTotalNotifier m_dailyTotal;
    TransactionService m_ledger;
    PortalClient m_portal;
    ReceiptArchive m_archive{m_portal};
    InvoiceService m_invoices;
    InvoiceArchive m_invoiceArchive{m_portal, m_prefs, m_invoices.fattureStorage(), m_invoices.fattureStorageInviate()};
    // Last: the flows go first, while what they use still exists.
    CheckoutService m_checkout;
    VoidService m_void;
    DailyCloseService m_dailyClose;
};
