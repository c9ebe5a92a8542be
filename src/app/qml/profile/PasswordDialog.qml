import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// Asks for the RT access code. It closes only through its buttons: "OK"
// gives the typed text, "Annulla" gives nothing (undefined).
Dialog {
    id: root
    objectName: "passwordDialog"

    signal finished(var typed)
    readonly property alias field: passwordField

    title: "Inserisci password"
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 400)
    background: Rectangle {
        color: Theme.white
        radius: 6
    }

    onAboutToShow: {
        passwordField.text = ""
        passwordField.echoMode = TextInput.Password
    }
    onOpened: passwordField.forceActiveFocus()

    RowLayout {
        width: parent.width
        TextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            focus: true
            onAccepted: okButton.clicked()
        }
        ToolButton {
            objectName: "passwordEyeButton"
            focusPolicy: Qt.NoFocus
            contentItem: AppIcon {
                name: passwordField.echoMode === TextInput.Password ? "visibility" : "visibilityOff"
                color: Theme.grey700
            }
            onClicked: passwordField.echoMode = passwordField.echoMode === TextInput.Password
                       ? TextInput.Normal : TextInput.Password
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "passwordCancelButton"
            text: "Annulla"
            flat: true
            onClicked: {
                root.close()
                root.finished(undefined)
            }
        }
        Button {
            id: okButton
            objectName: "passwordOkButton"
            text: "OK"
            flat: true
            onClicked: {
                const typed = passwordField.text
                root.close()
                root.finished(typed)
            }
        }
    }
}
