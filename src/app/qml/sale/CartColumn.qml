import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The cart: one row per unit, the total, checkout and the queue buttons. When
// compact (the stacked arrangement, where the cart gets little height) the
// total, checkout and queue buttons share one row under the list. Checkout
// itself runs in SaleCounter, which outlives this screen.
Item {
    id: root
    objectName: "cartColumn"

    property CartModel cartModel
    property bool compact: false
    // On the narrow screen, whose "Fattura" stops without a payment method.
    property bool narrow: false
    readonly property bool hasUnits: cartModel !== null && !cartModel.empty

    signal focusBarcodeRequested
    signal unsentRequested

    // Runs in this item's context: the row that asked is gone once the unit is.
    function removeUnit(row) {
        cartModel.removeAt(row)
        focusBarcodeRequested()
    }

    Rectangle {
        objectName: "cartBox"
        visible: root.hasUnits
        width: parent.width
        height: root.compact ? parent.height : bottom.y + summary.y + summary.height + 8
        color: Theme.grey100
        border.color: Theme.frame
        radius: 8
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: root.hasUnits ? 8 : 0
        spacing: 4

        Label {
            objectName: "emptyCartText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.hasUnits
            text: "Carrello vuoto"
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        RowLayout {
            Layout.fillWidth: true
            visible: root.hasUnits
            Label {
                objectName: "cartCount"
                Layout.fillWidth: true
                text: "Articoli: " + (root.cartModel ? root.cartModel.totalItems : 0)
                font.pixelSize: 17
                font.bold: true
            }
            Button {
                objectName: "clearCartButton"
                focusPolicy: Qt.NoFocus
                text: "🗑 Svuota"
                Material.background: Theme.seed
                Material.foreground: Theme.white
                onClicked: confirmClear.open()
            }
        }

        ListView {
            id: rows
            objectName: "cartList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.hasUnits
            clip: true
            model: root.cartModel
            boundsBehavior: Flickable.StopAtBounds
            // Rows stop short of the scroll bar, which would cover their
            // delete buttons.
            readonly property real barRoom: bar.size < 1.0 ? bar.width : 0
            ScrollBar.vertical: ScrollBar {
                id: bar
                objectName: "cartScrollBar"
                policy: ScrollBar.AsNeeded
            }
            delegate: CartItem {
                required property int index
                objectName: "cartRow_" + index
                width: rows.width - rows.barRoom
                onRemoveRequested: root.removeUnit(index)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            visible: root.hasUnits
            color: Theme.frame
        }

        GridLayout {
            id: bottom
            Layout.fillWidth: true
            columns: root.compact ? 2 : 1
            columnSpacing: 8
            rowSpacing: 16

            CartSummary {
                id: summary
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                visible: root.hasUnits
                compact: root.compact
                totalText: root.cartModel ? root.cartModel.totalText : "0.00"
                checkoutEnabled: !SaleCounter.busy
                onReceiptRequested: SaleCounter.checkout(false, root.narrow)
                onInvoiceRequested: SaleCounter.checkout(true, root.narrow)
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                spacing: 8
                Button {
                    objectName: "saveQueueButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 100
                    focusPolicy: Qt.NoFocus
                    text: "💾 Salva"
                    enabled: root.hasUnits && !SaleCounter.busy
                    Material.background: Theme.seedTeal
                    Material.foreground: Theme.white
                    onClicked: SaleCounter.saveToQueue()
                }
                Button {
                    objectName: "unsentButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 100
                    focusPolicy: Qt.NoFocus
                    text: "⚠ Da inviare"
                    Material.background: Material.DeepOrange
                    Material.foreground: Theme.white
                    onClicked: root.unsentRequested()
                }
                // Only with a drawer set on the receipt printer; it opens
                // nothing else (a cash sale's receipt opens it by itself).
                Button {
                    objectName: "openDrawerButton"
                    visible: SaleCounter.cashDrawer
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    // Its name whole: the other two give way first.
                    Layout.minimumWidth: implicitWidth
                    focusPolicy: Qt.NoFocus
                    font.capitalization: Font.MixedCase
                    text: "Apri cassetto"
                    Material.background: Theme.greenDark
                    Material.foreground: Theme.white
                    onClicked: SaleCounter.openCashDrawer()
                }
            }
        }
    }

    // While the portal or a printer is being talked to; it floats just above
    // the buttons so that the arrangement keeps its place.
    Rectangle {
        objectName: "checkoutProgressRow"
        visible: SaleCounter.sending
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        y: layout.y + bottom.y - height - 8
        width: progressRow.implicitWidth + 32
        height: 44
        radius: 22
        color: Theme.white
        border.color: Theme.frame

        Row {
            id: progressRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                width: 32
                height: 32
                Material.accent: Theme.seed
                running: SaleCounter.sending
            }
            Label {
                objectName: "checkoutProgress"
                anchors.verticalCenter: parent.verticalCenter
                text: "Invio in corso…"
                font.pixelSize: 16
            }
        }
    }

    Dialog {
        id: confirmClear
        objectName: "clearCartDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Conferma"
        Label {
            text: "Sicuro di voler svuotare il carrello?"
        }
        footer: DialogButtonBox {
            Button {
                objectName: "clearCartCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "clearCartConfirm"
                text: "Svuota"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: root.cartModel.clear()
        onClosed: root.focusBarcodeRequested()
    }
}
