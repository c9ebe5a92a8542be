pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The issued invoices found, by number, greatest first. Dragged right a
// card asks for the preview; dragged left it asks whether to take the
// invoice off the results (the portal keeps it).
ListView {
    id: root

    required property FattureViewModel viewModel
    // Run with the idFattura of an invoice taken off the list.
    signal deleted(string idFattura)

    clip: true
    spacing: 4
    cacheBuffer: 400

    delegate: FatturaCard {
        id: card
        onSwiped: toTheRight => {
            if (toTheRight) {
                root.viewModel.openPreview(card.idFattura, false)
                card.swipe.close()
                return
            }
            confirmation.ask(card)
        }
    }

    Dialog {
        id: confirmation
        objectName: "removeConfirmation"
        width: 380

        property Item card
        property string idFattura

        function ask(item) {
            confirmation.card = item
            confirmation.idFattura = item.idFattura
            confirmation.open()
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Conferma Eliminazione"
        onRejected: {
            if (confirmation.card)
                confirmation.card.swipe.close()
            confirmation.card = null
        }
        onAccepted: {
            // The row leaves with the invoice; nothing to slide back.
            confirmation.card = null
            root.viewModel.removeEmessa(confirmation.idFattura)
            root.deleted(confirmation.idFattura)
        }

        contentItem: ColumnLayout {
            Label {
                objectName: "removeConfirmationText"
                text: "Sei sicuro di voler eliminare questa fattura dalla lista (non dal portale)?"
                wrapMode: Text.WordWrap
                // A fixed width: a wrapping text would size the dialog by itself.
                Layout.preferredWidth: 320
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "removeCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "removeConfirm"
                text: "Elimina"
                flat: true
                Material.foreground: Theme.errorRed
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
