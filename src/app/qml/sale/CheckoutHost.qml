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

    // Each dialog is built when first asked for (building them all slowed
    // the start) and then kept; null until then.
    readonly property alias paymentDialog: payment.item
    readonly property alias rtPaymentDialog: rtPayment.item
    readonly property alias messageBar: bar
    readonly property alias clientPicker: picker.item
    readonly property alias clientConfirm: confirm.item
    readonly property alias invoiceSent: sent.item

    // Synchronous, so the first opening shows the dialog at once; a build
    // started by prepare() is finished on the spot. Each dialog's file is
    // read only then: none of them is on the first screen.
    function built(loader) {
        loader.asynchronous = false
        if (loader.source.toString() === "")
            loader.source = loader.file
        return loader.item
    }
    // The payment dialog is the first one a sale asks for: the sale tab has
    // it built in idle time, so that "Scontrino" does not wait for it.
    function prepare() {
        if (payment.source.toString() === "") {
            payment.asynchronous = true
            payment.source = payment.file
        }
    }
    function asking(loader) {
        return loader.item !== null && loader.item.asking
    }

    Loader {
        id: payment
        readonly property url file: "qrc:/Lirenza/qml/sale/PaymentDialog.qml"
        Connections {
            target: payment.item
            function onAnswered(code) { SaleCounter.answerPayment(code) }
        }
    }

    Loader {
        id: rtPayment
        readonly property url file: "qrc:/Lirenza/qml/sale/RtPaymentDialog.qml"
        Connections {
            target: rtPayment.item
            function onAnswered(answer) { SaleCounter.answerRtPayment(answer) }
        }
    }

    Loader {
        id: picker
        readonly property url file: "qrc:/Lirenza/qml/sale/ClientPickerDialog.qml"
        Connections {
            target: picker.item
            function onAnswered(index) { SaleCounter.answerClient(index) }
            function onAnsweredNew() { SaleCounter.answerNewClient() }
        }
    }

    Loader {
        id: confirm
        readonly property url file: "qrc:/Lirenza/qml/sale/ClientConfirmDialog.qml"
        Connections {
            target: confirm.item
            function onAnswered(confirmed) { SaleCounter.answerConfirm(confirmed) }
        }
    }

    Loader {
        id: sent
        readonly property url file: "qrc:/Lirenza/qml/sale/InvoiceSentDialog.qml"
        Connections {
            target: sent.item
            function onAnswered() { SaleCounter.answerInvoiceSent() }
        }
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
            root.built(payment).ask()
        }
        function onRtPaymentRequested(kind, cartTotal) {
            root.built(rtPayment).ask(kind, cartTotal)
        }
        function onClientPickerRequested() {
            root.built(picker).ask()
        }
        function onClientConfirmRequested(title, text) {
            root.built(confirm).ask(title, text)
        }
        function onInvoiceSentRequested() {
            root.built(sent).ask()
        }
        function onMessage(text, error) {
            bar.show(text, error ? "red" : "", error ? 5000 : 4000)
        }
        // The receipt did not reach the paper: its reprint at hand.
        function onPrintFailed(text, idtrx) {
            bar.showAction(text, "red", "Ristampa", () => SaleCounter.reprint(idtrx))
        }
    }

    // A checkout never waits for a dialog that is gone.
    Component.onDestruction: {
        if (root.asking(payment))
            SaleCounter.answerPayment("")
        if (root.asking(rtPayment))
            SaleCounter.answerRtPayment("")
        if (root.asking(picker))
            SaleCounter.answerClient(-1)
        if (root.asking(confirm))
            SaleCounter.answerConfirm(false)
        if (root.asking(sent))
            SaleCounter.answerInvoiceSent()
    }
}
