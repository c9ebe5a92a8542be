#pragma once

#include "invoices/invoice_ui.h"
#include "sales/checkout_ui.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

// The sale and invoice screens as the flows see them, answered from a script:
// the payment (the next of payments, then payment: "PC" unless told), the RT
// payment (the next of rtPayments, then rtPayment: none unless told), the
// client at index pick of those offered (-1 or out of range: "Cancel"), the
// confirmation. Messages are kept in order, "!" in front of errors.
class ScriptedScreens : public CheckoutUi, public InvoiceUi
{
public:
    std::deque<std::optional<QString>> payments;
    std::optional<QString> payment = QStringLiteral("PC");
    std::deque<std::optional<QString>> rtPayments;
    std::optional<QString> rtPayment;
    std::function<void()> whileChoosingRt; // runs while the RT payment dialog is open
    QStringList rtRequests; // kind and total of each RT dialog
    int focusCount = 0;
    int pick = 0;
    bool confirm = true;
    bool despiteUnverified = false; // the answer to "a new invoice all the same?"

    QList<QList<Client>> offered; // the clients of each picker shown
    QStringList confirmed; // the client of each confirmation asked
    int sentDialogs = 0; // "Fattura inviata!" shown
    QStringList unverifiedAsked; // the title of each such question
    QStringList messages;

    QCoro::Task<std::optional<QString>> choosePayment() override;
    QCoro::Task<std::optional<QString>> chooseRtPayment(QString kind, double cartTotal) override;
    void showMessage(const QString& text, bool error) override;
    // The print failure as a red message, and its sale kept in reprintOffered.
    void showPrintFailure(const QString& text, const QString& idtrx) override
    {
        showMessage(text, true);
        reprintOffered << idtrx;
    }
    QStringList reprintOffered; // the sale of each print failure shown with its reprint
    void focusBarcode() override { ++focusCount; }

    QCoro::Task<std::optional<Client>> selectClient(ClientOffer offer) override;
    QCoro::Task<bool> confirmClient(Client client) override;
    QCoro::Task<> showInvoiceSent() override;
    QCoro::Task<bool> confirmDespiteUnverified(QString title, QString text) override;
    void showInvoiceMessage(const QString& text, bool error) override;
};
