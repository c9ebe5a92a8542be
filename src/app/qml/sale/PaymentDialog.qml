import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Metodo di Pagamento": three tiles, each closing the dialog with its
// payment code. Below them the cash handed over can be picked first: the
// change is shown large and its "Conferma" pays cash (the change is only
// shown, it is no part of the sale). Every opening through ask() gets
// exactly one answer; a dismissed dialog answers "".
Dialog {
    id: root
    objectName: "paymentDialog"

    signal answered(string code)

    property bool asking: false
    property string chosenCode: ""
    // In a window where the narrow sale screen is shown: small tiles, as
    // large as the three fit side by side (80 to 120 px), so that their
    // labels stay readable and nothing needs scrolling.
    readonly property bool compact: parent ? parent.width < 600 : false
    readonly property real tileSide: compact ? Math.max(80, Math.min(120, ((parent ? parent.width : 360) - 32
                                                                           - 2 * padding - 2 * 12) / 3)) : 300
    readonly property alias receivedAmountDialog: received
    readonly property alias changeDialog: change

    function ask() {
        chosenCode = ""
        asking = true
        open()
    }

    function choose(code) {
        if (!asking || chosenCode !== "")
            return
        chosenCode = code
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Keys go to the dialog (Esc closes it), not to the scanner field.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(implicitWidth, parent ? parent.width - 32 : implicitWidth)
    padding: compact ? 16 : 24
    topPadding: 8

    onClosed: {
        received.close()
        if (!asking)
            return
        asking = false
        answered(chosenCode)
    }

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    header: Label {
        text: "Metodo di Pagamento"
        padding: 24
        bottomPadding: 8
        font.pixelSize: root.compact ? 22 : 28
        font.bold: true
    }

    readonly property alias keyGuard: keys

    // 1, 2, 3: the tiles in their order. A digit is taken only once no other
    // key followed it: a code scanned while the dialog is open picks nothing.
    KeyBurstGuard {
        id: keys
        item: root.contentItem
        onReleased: key => root.choose(["PC", "PE", "TR"][Number(key) - 1])
    }

    contentItem: Flickable {
        objectName: "paymentTiles"
        focus: true
        Keys.onPressed: event => {
            if (["1", "2", "3"].indexOf(event.text) < 0)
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
            spacing: root.compact ? 12 : 24

            Repeater {
                model: [
                    { code: "PC", label: "Contanti", icon: "euro", color: Theme.green },
                    { code: "PE", label: "Elettronico", icon: "creditCard", color: Theme.blue },
                    { code: "TR", label: "Ticket", icon: "giftCard", color: Theme.orange }
                ]
                delegate: PaymentTile {
                    required property var modelData
                    objectName: "paymentTile" + modelData.code
                    text: modelData.label
                    iconName: modelData.icon
                    tileColor: modelData.color
                    side: root.tileSide
                    onClicked: root.choose(modelData.code)
                }
            }
        }
    }

    footer: Item {
        implicitHeight: 64
        Button {
            objectName: "cashReceivedButton"
            anchors.centerIn: parent
            focusPolicy: Qt.NoFocus
            flat: true
            text: "Contanti: importo ricevuto…"
            font.pixelSize: root.compact ? 14 : 18
            Material.foreground: Theme.green
            onClicked: received.open()
        }
    }

    // Names of their own: the RT payment dialog has the same two.
    ReceivedAmountDialog {
        id: received
        objectName: "cashReceivedDialog"
        parent: root.parent
        onAmountChosen: euros => {
            SaleCounter.noteCashReceived(euros)
            change.show(SaleCounter.changeFor(euros))
        }
    }

    ChangeDialog {
        id: change
        objectName: "cashChangeDialog"
        parent: root.parent
        onClosed: root.choose("PC")
    }
}
