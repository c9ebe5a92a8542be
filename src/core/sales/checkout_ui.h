#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// What the sale flows need from the screens. The application implements it
// with its dialogs and message bar; the flows never touch QML themselves.
class CheckoutUi
{
public:
    virtual ~CheckoutUi() = default;

    // "Metodo di Pagamento": "PC", "PE" or "TR"; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> choosePayment() = 0;
    // The RT payment dialog of the printer kind ("epson", "edit"): "1T",
    // "2T" or "3T"; none when dismissed. cartTotal serves the change dialog.
    virtual QCoro::Task<std::optional<QString>> chooseRtPayment(QString kind, double cartTotal) = 0;
    // A transient message; an error shows in red for 5 seconds.
    virtual void showMessage(const QString& text, bool error) = 0;
    // The receipt of the certified sale idtrx did not reach the paper: the
    // error text, with its reprint offered at once.
    virtual void showPrintFailure(const QString& text, const QString& idtrx)
    {
        Q_UNUSED(idtrx);
        showMessage(text, true);
    }
    virtual void focusBarcode() = 0;
};
