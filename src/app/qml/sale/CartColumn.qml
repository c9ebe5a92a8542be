import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The cart: one row per unit, the total, checkout and the queue buttons.
Item {
    id: root
    objectName: "cartColumn"

    property CartModel cartModel
    // Checkout and the queue of unsent receipts are not wired yet.
    property bool checkoutEnabled: false

    signal focusBarcodeRequested

    // Runs in this item's context: the row that asked is gone once the unit is.
    function removeUnit(row) {
        cartModel.removeAt(row)
        focusBarcodeRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "emptyCartText"
                anchors.centerIn: parent
                visible: root.cartModel && root.cartModel.empty
                text: "Carrello vuoto"
                font.pixelSize: 24
            }

            Rectangle {
                objectName: "cartBox"
                anchors.fill: parent
                visible: root.cartModel && !root.cartModel.empty
                color: "#f5f5f5"
                border.color: "#d6d6d6"
                radius: 8

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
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
                            Material.background: Material.Red
                            Material.foreground: "white"
                            onClicked: confirmClear.open()
                        }
                    }

                    ListView {
                        id: rows
                        objectName: "cartList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: root.cartModel
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        delegate: CartItem {
                            required property int index
                            required property string title
                            objectName: "cartRow_" + index
                            width: rows.width
                            onRemoveRequested: root.removeUnit(index)
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        height: 1
                        color: "#d6d6d6"
                    }

                    CartSummary {
                        Layout.fillWidth: true
                        totalText: root.cartModel ? root.cartModel.totalText : "0.00"
                        checkoutEnabled: root.checkoutEnabled
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "saveQueueButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                focusPolicy: Qt.NoFocus
                text: "💾 Salva"
                enabled: root.checkoutEnabled && root.cartModel && !root.cartModel.empty
                Material.background: Material.Teal
                Material.foreground: "white"
            }
            Button {
                objectName: "unsentButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                focusPolicy: Qt.NoFocus
                text: "⚠ Da inviare"
                enabled: root.checkoutEnabled
                Material.background: Material.DeepOrange
                Material.foreground: "white"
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
