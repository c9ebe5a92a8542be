#pragma once

#include "invoices/invoice_ui.h"
#include "sales/checkout_ui.h"
#include "unsent_receipt_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;
class HomeViewModel;
class SaleContext;
class Cart;
class ClientListModel;

// The sale counter's flows as QML sees them: checkout, "Salva" and the queue
// of unsent receipts. The flows themselves run in the sale context's
// CheckoutService, which outlives every page; one SaleCounter per QML engine, this object asks the screens for what the
// flows need (payment dialogs, messages, the focus) through signals and answers.
class SaleCounter : public QObject, public CheckoutUi, public InvoiceUi
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY busyChanged)
    Q_PROPERTY(bool sendingAll READ sendingAll NOTIFY busyChanged)
    Q_PROPERTY(bool useRT READ useRT NOTIFY useRTChanged)
    // A cash drawer is set on the receipt printer ("Apri cassetto" is offered).
    Q_PROPERTY(bool cashDrawer READ cashDrawer NOTIFY cashDrawerChanged)
    // The queue, one row per sale (an UnsentReceiptModel).
    Q_PROPERTY(QObject* unsentModel READ unsentModel CONSTANT)
    Q_PROPERTY(int unsentCount READ unsentCount NOTIFY unsentChanged)
    // Certified sales not yet written to the takings (a lasting banner).
    Q_PROPERTY(int unrecordedCount READ unrecordedCount NOTIFY unrecordedChanged)
    // The idtrx of certified sales whose printout is missing.
    Q_PROPERTY(QStringList toReprint READ toReprint NOTIFY toReprintChanged)
    // The question about an RT sale the printer never acknowledged; empty
    // when there is none (answerRtSaleToVerify).
    Q_PROPERTY(QString rtSaleToVerify READ rtSaleToVerify NOTIFY rtSaleToVerifyChanged)
    // What the sale state has to say about damaged data set aside; empty once shown.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The clients of the open picker narrowed by its search (a ClientListModel).
    Q_PROPERTY(QObject* clientModel READ clientModel CONSTANT)
    // The context's cart (a Cart), for the QML types that change it.
    Q_PROPERTY(QObject* cart READ cartObject CONSTANT)

public:
    explicit SaleCounter(SaleContext* context, QObject* parent = nullptr);
    ~SaleCounter() override;
    static SaleCounter* create(QQmlEngine* engine, QJSEngine*);
    // The engine's instance.
    static SaleCounter* of(QQmlEngine* engine);

    SaleContext* context() const;
    QObject* cartObject() const;

    bool busy() const;
    bool sending() const;
    bool sendingAll() const;
    bool useRT() const;
    bool cashDrawer() const;
    // "Apri cassetto": the drawer opens on a job of its own; a failure is
    // shown in red.
    Q_INVOKABLE void openCashDrawer();
    QObject* unsentModel() { return &m_unsentModel; }
    int unsentCount() const;
    int unrecordedCount() const;
    QStringList toReprint() const;
    QString notice() const;
    Q_INVOKABLE void clearNotice();
    Q_INVOKABLE void reprint(const QString& idtrx);
    QString rtSaleToVerify() const;
    // "Stampato" (true) or "Non stampato" (false).
    Q_INVOKABLE void answerRtSaleToVerify(bool printed);

    // The home screen that holds the lottery code and the catalogue.
    void attachHome(HomeViewModel* home);
    HomeViewModel* home() const;

    // narrow: started from the narrow sale screen (see SaleScreen).
    Q_INVOKABLE void checkout(bool isInvoice, bool narrow = false);
    Q_INVOKABLE void saveToQueue();
    Q_INVOKABLE void sendAllReceipts();
    Q_INVOKABLE void restoreReceipt(int index);
    Q_INVOKABLE void setUnsentPaymentMethod(int index, const QString& label);
    Q_INVOKABLE void printUnsent(int index);
    Q_INVOKABLE void answerPayment(const QString& code);
    // The change for the cash handed over against the cart's total (cash
    // due, rounded to 0.05), in euros.
    Q_INVOKABLE double changeFor(double received) const;
    // What the cash customer pays for the cart.
    Q_INVOKABLE double cashDue() const;
    // The cash handed over, as picked in a payment dialog: the change is
    // shown to the customer once the sale is paid. Forgotten at the next
    // payment question.
    Q_INVOKABLE void noteCashReceived(double euros);
    Q_INVOKABLE void answerRtPayment(const QString& answer);
    Q_INVOKABLE void refresh();

    // The invoice dialogs. The picker answers with a row's sourceIndex;
    // answerClient(-1) is "Cancel".
    QObject* clientModel() const;
    Q_INVOKABLE void answerClient(int index);
    // "Nuovo cliente" in the picker: the client of the form (texts as the
    // registry's form gives them) is added to the registry; false when it
    // could not be stored. answerNewClient() then answers the picker with it.
    Q_INVOKABLE bool addPickerClient(const QVariantMap& form);
    Q_INVOKABLE void answerNewClient();
    Q_INVOKABLE QStringList clientFieldNames() const;
    Q_INVOKABLE void answerConfirm(bool confirmed);
    Q_INVOKABLE void answerInvoiceSent();

    // CheckoutUi
    QCoro::Task<std::optional<QString>> choosePayment() override;
    QCoro::Task<std::optional<QString>> chooseRtPayment(QString kind, double cartTotal) override;
    void showMessage(const QString& text, bool error) override;
    void showPrintFailure(const QString& text, const QString& idtrx) override;
    void focusBarcode() override;

    // InvoiceUi
    QCoro::Task<std::optional<Client>> selectClient(ClientOffer offer) override;
    QCoro::Task<bool> confirmClient(Client client) override;
    QCoro::Task<> showInvoiceSent() override;
    QCoro::Task<bool> confirmDespiteUnverified(QString title, QString text) override;
    void showInvoiceMessage(const QString& text, bool error) override;

signals:
    void busyChanged();
    void useRTChanged();
    void cashDrawerChanged();
    void unsentChanged();
    void unrecordedChanged();
    void toReprintChanged();
    void rtSaleToVerifyChanged();
    void noticeChanged();
    void paymentRequested();
    void rtPaymentRequested(const QString& kind, double cartTotal);
    void clientPickerRequested();
    void clientConfirmRequested(const QString& title, const QString& text);
    void invoiceSentRequested();
    void message(const QString& text, bool error);
    // A sale of the cart was paid: what the customer paid (cash rounded to
    // 0.05 on the portal route), whether in cash, and the change when the
    // cash handed over was picked (hasChange).
    void salePaid(double paid, bool cash, double change, bool hasChange);
    // A certified sale's receipt did not reach the paper (shown in red with
    // "Ristampa", which is reprint(idtrx)).
    void printFailed(const QString& text, const QString& idtrx);
    void focusBarcodeRequested();
    void restored();
    // Internal: an answer arrived.
    void answered();

private:
    QCoro::Task<std::optional<QString>> awaitAnswer();
    static QCoro::Task<> runOpenCashDrawer(QPointer<SaleCounter> self, QPointer<SaleContext> context);
    QCoro::Task<std::optional<QString>> ask(void (SaleCounter::*request)());

    QPointer<SaleContext> m_context;
    QPointer<HomeViewModel> m_home;
    void announcePaid(double total, const QString& code);

    bool m_awaiting = false;
    std::optional<double> m_cashReceived;
    std::optional<std::optional<QString>> m_answer;
    ClientOffer m_offer; // what the open picker offers
    std::optional<Client> m_picked; // the picker's answer
    std::optional<Client> m_added; // the client "Nuovo cliente" stored
    UnsentReceiptModel m_unsentModel;
    ClientListModel* m_clientModel;
};
