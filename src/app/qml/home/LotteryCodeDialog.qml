import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Inserisci Codice Lotteria": eight capitals or digits, after trimming and
// upper-casing. An invalid code keeps the dialog open with one message.
Dialog {
    id: root
    objectName: "lotteryCodeDialog"

    // Provides acceptedLotteryCode(text) (a HomeViewModel).
    property var viewModel
    signal codeAccepted(string code)

    title: "Inserisci Codice Lotteria"
    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 400)
    // The message bar below is not part of the body: size to the field alone.
    contentHeight: codeField.implicitHeight
    background: Rectangle {
        color: Theme.white
        radius: 6
    }

    onAboutToShow: {
        codeField.text = ""
        codeField.forceActiveFocus()
    }

    TextField {
        id: codeField
        objectName: "lotteryCodeField"
        width: parent.width
        placeholderText: "8 caratteri alfanumerici"
        maximumLength: 8
        inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
        onAccepted: confirmButton.clicked()
    }

    footer: DialogButtonBox {
        Button {
            objectName: "lotteryCancelButton"
            text: "Annulla"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: root.close()
        }
        Button {
            id: confirmButton
            objectName: "lotteryConfirmButton"
            text: "Conferma"
            flat: true
            onClicked: {
                const code = root.viewModel.acceptedLotteryCode(codeField.text)
                if (code === "") {
                    messageBar.show("Codice non valido")
                    return
                }
                root.close()
                root.codeAccepted(code)
            }
        }
    }

    // The message shows at the window's bottom edge, above the dimmed
    // background, while the dialog stays open.
    Snackbar {
        id: messageBar
        objectName: "lotteryMessageBar"
        parent: codeField.Overlay.overlay
    }
}
