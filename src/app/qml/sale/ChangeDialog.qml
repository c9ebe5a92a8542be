import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Resto da dare:": the change for a cash payment, in large red figures
// (negative when the cash handed over is short of the total).
Dialog {
    id: root
    objectName: "changeDialog"

    property real change: 0

    // Two decimals; a difference that rounds to zero shows no minus sign.
    function changeText(value) {
        const text = Number(value).toFixed(2)
        return "€" + (text === "-0.00" ? "0.00" : text)
    }

    function show(value) {
        change = value
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Keys go to the dialog (Esc closes it), not to the scanner field.
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 32

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    readonly property alias keyGuard: keys

    KeyBurstGuard {
        id: keys
        item: root.contentItem
    }

    // Enter is "Conferma"; not the Enter that ends a code scanned meanwhile.
    function confirmKey(event) {
        event.accepted = true
        if (!keys.endsScan())
            root.close()
    }

    contentItem: Column {
        spacing: 16
        focus: true
        Keys.onReturnPressed: event => root.confirmKey(event)
        Keys.onEnterPressed: event => root.confirmKey(event)

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Resto da dare:"
            font.pixelSize: 24
        }
        Label {
            objectName: "changeAmount"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.changeText(root.change)
            color: Theme.red
            font.pixelSize: 56
            font.bold: true
        }
        Button {
            objectName: "changeConfirmButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(implicitWidth, 200)
            height: 64
            focusPolicy: Qt.NoFocus
            text: "Conferma"
            font.pixelSize: 20
            Material.background: Theme.seedGreen
            Material.foreground: Theme.white
            onClicked: root.close()
        }
    }
}
