pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The results of a receipt search as cards. Swiping a card to the right asks
// for its preview; swiping it to the left asks to void it, after the
// confirmation. The card slides back unless its void was confirmed and the
// search's list no longer holds it.
ListView {
    id: root

    required property ScontriniViewModel viewModel
    signal message(string text, bool error)

    clip: true
    spacing: 4
    cacheBuffer: 400

    delegate: SwipeDelegate {
        id: card
        required property int index
        required property string idtrx
        required property string numeroProgressivo
        required property string dataText
        required property string tipoOperazione
        required property bool voided
        required property string statusText
        required property string amountText

        objectName: "receiptCard"
        width: ListView.view ? ListView.view.width : 0
        padding: 12
        topInset: 2
        bottomInset: 2

        background: Rectangle {
            color: Theme.white
            radius: 4
            border.color: Theme.frameLight
        }

        // Dragged right: the preview.
        swipe.left: Rectangle {
            id: previewBackground
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            color: Theme.blue
            // The swipe makes it and leaves it when the card goes; the card owns it.
            Component.onCompleted: Lifetime.keepWith(previewBackground, card)
            AppIcon {
                name: "receipt"
                size: 32
                color: Theme.white
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        // Dragged left: the void.
        swipe.right: Rectangle {
            id: voidBackground
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            color: Theme.errorRed
            Component.onCompleted: Lifetime.keepWith(voidBackground, card)
            AppIcon {
                name: "delete"
                size: 32
                color: Theme.white
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        swipe.onCompleted: card.swiped(card.swipe.position > 0)

        // A completed drag: to the right asks for the preview, to the left
        // for the void (refused at once when it cannot be voided).
        function swiped(toTheRight) {
            if (toTheRight) {
                root.viewModel.openPreview(card.idtrx)
                card.swipe.close()
                return
            }
            const refusal = root.viewModel.voidRefusal(card.idtrx, card.tipoOperazione, card.voided)
            if (refusal !== "") {
                root.message(refusal, true)
                card.swipe.close()
                return
            }
            // A cassiere's void waits for a titolare's PIN; the permission
            // is taken by the void itself.
            OperatorGate.request("annullamento", () => confirmation.ask(card), true)
        }

        contentItem: ColumnLayout {
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                AppIcon {
                    objectName: "receiptCheck"
                    visible: card.tipoOperazione === "V" && !card.voided
                    name: "checkCircleOutline"
                    size: 18
                    color: Theme.green
                }
                Label {
                    objectName: "receiptTipoV"
                    visible: card.tipoOperazione === "V"
                    text: "V"
                    font.pixelSize: 14
                    font.bold: true
                    font.strikeout: card.voided
                    color: Theme.green
                }
                Label {
                    objectName: "receiptTipoA"
                    visible: card.tipoOperazione === "A"
                    text: "A"
                    font.pixelSize: 14
                    font.bold: true
                    font.strikeout: card.voided
                    color: Theme.errorRed
                }
                Label {
                    objectName: "receiptNumero"
                    text: "N°: " + card.numeroProgressivo
                    font.pixelSize: 14
                    font.strikeout: card.voided
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "receiptData"
                    text: card.dataText
                    font.pixelSize: 14
                    font.strikeout: card.voided
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "receiptStatus"
                    text: card.statusText
                    font.pixelSize: 14
                    font.strikeout: card.voided
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "receiptAmount"
                    text: card.amountText
                    font.pixelSize: 14
                    font.strikeout: card.voided
                }
            }
        }
    }

    // One confirmation for the list; it stays open while the void runs.
    Dialog {
        id: confirmation
        objectName: "voidConfirmation"

        property string idtrx
        property Item card
        property bool running: false

        function ask(item) {
            confirmation.card = item
            confirmation.idtrx = item.idtrx
            confirmation.running = false
            confirmation.open()
        }
        function slideBack() {
            if (confirmation.card)
                confirmation.card.swipe.close()
            confirmation.card = null
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        // A width of its own: sized by its content, the title, the text and
        // the buttons made its width a binding loop.
        width: Math.min(420, (parent ? parent.width : 420) - 32)
        modal: true
        title: "Conferma Eliminazione"
        closePolicy: running ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onRejected: {
            // A void not made leaves no titolare's permission behind.
            OperatorGate.release("annullamento")
            slideBack()
        }

        contentItem: ColumnLayout {
            spacing: 12
            Label {
                objectName: "voidConfirmationText"
                text: "Sei sicuro di voler eliminare questa ricevuta?"
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            BusyIndicator {
                objectName: "voidProgress"
                visible: confirmation.running
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Material.accent: Theme.seed
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "voidCancel"
                text: "Annulla"
                flat: true
                enabled: !confirmation.running
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "voidConfirm"
                text: "Elimina"
                flat: true
                enabled: !confirmation.running
                Material.foreground: Theme.errorRed
                // Not an accept role: the dialog stays open until the void ends.
                onClicked: {
                    confirmation.running = true
                    root.viewModel.voidReceipt(confirmation.idtrx)
                }
            }
        }

        Connections {
            target: root.viewModel
            function onVoidFinished(idtrx, confirmed) {
                if (!confirmation.running || idtrx !== confirmation.idtrx)
                    return
                confirmation.running = false
                // A confirmed card left the date-range list with its row;
                // one still listed slides back.
                confirmation.slideBack()
                confirmation.close()
            }
        }
    }
}
