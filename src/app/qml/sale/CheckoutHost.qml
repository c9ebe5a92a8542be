import QtQuick
import QtQuick.Controls
import Lirenza

// The dialogs and messages of checkout for the whole application. It lives
// in the home screen, so a sale that goes on after the sale tab was left
// still asks for its payment and still reports how it ended.
Item {
    id: root
    objectName: "checkoutHost"

    // Keeps the message clear of the bottom navigation.
    property real messageBottomMargin: 16

    readonly property alias paymentDialog: payment
    readonly property alias rtPaymentDialog: rtPayment
    readonly property alias messageBar: bar
    readonly property alias clientPicker: picker
    readonly property alias clientConfirm: confirm
    readonly property alias invoiceSent: sent

    PaymentDialog {
        id: payment
        onAnswered: code => SaleCounter.answerPayment(code)
    }

    RtPaymentDialog {
        id: rtPayment
        onAnswered: answer => SaleCounter.answerRtPayment(answer)
    }

    ClientPickerDialog {
        id: picker
        onAnswered: index => SaleCounter.answerClient(index)
    }

    ClientConfirmDialog {
        id: confirm
        onAnswered: confirmed => SaleCounter.answerConfirm(confirmed)
    }

    InvoiceSentDialog {
        id: sent
        onAnswered: SaleCounter.answerInvoiceSent()
    }

    // Above the dimmed background of any dialog; a plain item, so it never
    // takes the focus from the scanner field.
    Snackbar {
        id: bar
        objectName: "checkoutSnackbar"
        labelObjectName: "checkoutMessage"
        parent: root.Overlay.overlay
        anchors.bottomMargin: root.messageBottomMargin
    }

    Connections {
        target: SaleCounter
        function onPaymentRequested() {
            payment.ask()
        }
        function onRtPaymentRequested(kind, cartTotal) {
            rtPayment.ask(kind, cartTotal)
        }
        function onClientPickerRequested() {
            picker.ask()
        }
        function onClientConfirmRequested(title, text) {
            confirm.ask(title, text)
        }
        function onInvoiceSentRequested() {
            sent.ask()
        }
        function onMessage(text, error) {
            bar.show(text, error ? "red" : "", error ? 5000 : 4000)
        }
    }

    // A checkout never waits for a dialog that is gone.
    Component.onDestruction: {
        if (payment.asking)
            SaleCounter.answerPayment("")
        if (rtPayment.asking)
            SaleCounter.answerRtPayment("")
        if (picker.asking)
            SaleCounter.answerClient(-1)
        if (confirm.asking)
            SaleCounter.answerConfirm(false)
        if (sent.asking)
            SaleCounter.answerInvoiceSent()
    }
}
