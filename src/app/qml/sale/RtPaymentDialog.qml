import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The payment of a sale on the RT printer: a cash tile and a card tile. The
// answer is the printer's payment line: "1T" cash, "3T" card on an "epson",
// "2T" card on an "edit". On an "edit" the cash tile first asks for the
// amount received and shows the change. Every opening through ask() gets
// exactly one answer; a dismissed dialog answers "".
Dialog {
    id: root
    objectName: "rtPaymentDialog"

    signal answered(string answer)

    readonly property alias receivedAmountDialog: receivedAmount
    readonly property alias changeDialog: change
    property string kind: "epson"
    property real cartTotal: 0
    property bool asking: false
    property string chosenAnswer: ""
    // Both tiles side by side, shrunk only when half the window cannot hold
    // them, or when a narrow window could not show both at once.
    readonly property real tileSide: Math.max(80, Math.min(350, contentItem.height,
                                                           ((parent ? parent.width - 32 : 800) - 2 * padding - 24) / 2))

    function ask(printerKind, total) {
        kind = printerKind
        cartTotal = total
        chosenAnswer = ""
        asking = true
        open()
    }

    function finish(answer) {
        if (!asking || chosenAnswer !== "")
            return
        chosenAnswer = answer
        close()
    }

    function payCash() {
        if (kind === "edit")
            receivedAmount.open()
        else
            finish("1T")
    }

    function payByCard() {
        finish(kind === "edit" ? "2T" : "3T")
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Keys go to the dialog (Esc closes it), not to the scanner field.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    height: parent ? parent.height / 2 : 400
    width: Math.min(implicitWidth, parent ? parent.width - 32 : implicitWidth)
    padding: 24
    topPadding: 8

    onClosed: {
        receivedAmount.close()
        if (!asking)
            return
        asking = false
        answered(chosenAnswer)
    }

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    header: Label {
        text: "Metodo di Pagamento"
        padding: 24
        bottomPadding: 8
        font.pixelSize: 28
        font.bold: true
    }

    readonly property alias keyGuard: keys

    // 1 cash, 2 card, as on the sale's payment dialog; a digit of a code
    // scanned meanwhile picks nothing.
    KeyBurstGuard {
        id: keys
        item: root.contentItem
        onReleased: key => key === "1" ? root.payCash() : root.payByCard()
    }

    contentItem: Flickable {
        focus: true
        Keys.onPressed: event => {
            if (event.text !== "1" && event.text !== "2")
                return
            event.accepted = true
            if (!keys.inBurst())
                keys.hold(event.text)
        }
        implicitWidth: tiles.width
        implicitHeight: tiles.height
        contentWidth: tiles.width
        contentHeight: tiles.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar {}

        Row {
            id: tiles
            spacing: 24

            PaymentTile {
                objectName: "rtCashTile"
                side: root.tileSide
                iconName: "euro"
                tileColor: Theme.green
                onClicked: root.payCash()
            }
            PaymentTile {
                objectName: "rtCardTile"
                side: root.tileSide
                iconName: "creditCard"
                tileColor: Theme.blue
                onClicked: root.payByCard()
            }
        }
    }

    ReceivedAmountDialog {
        id: receivedAmount
        parent: root.parent
        onAmountChosen: euros => {
            SaleCounter.noteCashReceived(euros)
            change.show(euros - root.cartTotal)
        }
    }

    ChangeDialog {
        id: change
        parent: root.parent
        onClosed: root.finish("1T")
    }
}
