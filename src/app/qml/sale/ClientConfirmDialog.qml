import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Confirm <name>": the chosen client's e-mail and phone; "Confirm" answers
// true, "Cancel" and dismissing false.
Dialog {
    id: root
    objectName: "clientConfirmDialog"

    signal answered(bool confirmed)

    property bool asking: false
    property bool confirmed: false
    property alias text: body.text
    readonly property alias cancelButton: cancel
    readonly property alias confirmButton: ok

    function ask(titleText, bodyText) {
        title = titleText
        body.text = bodyText
        confirmed = false
        asking = true
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(480, parent ? parent.width - 32 : 480)

    onClosed: {
        if (!asking)
            return
        asking = false
        answered(confirmed)
    }

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    Label {
        id: body
        objectName: "clientConfirmText"
        width: parent.width
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            id: cancel
            objectName: "clientConfirmCancel"
            text: "Cancel"
            flat: true
            onClicked: root.close()
        }
        Button {
            id: ok
            objectName: "clientConfirmOk"
            text: "Confirm"
            flat: true
            onClicked: {
                root.confirmed = true
                root.close()
            }
        }
    }
}
