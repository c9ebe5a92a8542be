import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Inserisci prezzo": the price of an item that has none. "Conferma" hands
// the text over as typed; the view-model reads it.
Dialog {
    id: root
    objectName: "priceDialog"

    property string itemName: ""
    readonly property alias field: field

    signal confirmed(string name, string text)

    function ask(name) {
        itemName = name
        field.text = ""
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 32 : 360)
    modal: true
    focus: true
    title: "Inserisci prezzo"
    Material.accent: Theme.seed
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: field.forceActiveFocus()

    contentItem: TextField {
        id: field
        objectName: "priceField"
        placeholderText: "Prezzo in €"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        font.pixelSize: 18
        onAccepted: confirm.clicked()
    }

    footer: DialogButtonBox {
        Button {
            objectName: "priceCancel"
            text: "Annulla"
            flat: true
            focusPolicy: Qt.NoFocus
            onClicked: root.close()
        }
        Button {
            id: confirm
            objectName: "priceConfirm"
            text: "Conferma"
            flat: true
            focusPolicy: Qt.NoFocus
            onClicked: {
                root.close()
                root.confirmed(root.itemName, field.text)
            }
        }
    }
}
