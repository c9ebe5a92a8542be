import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// A guarded action asked by a cassiere: a titolare types the PIN on the spot
// and the action goes on; both names go into the log.
Dialog {
    id: root
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, (parent ? parent.width : 520) - 32)
    modal: true
    z: 1001
    title: "Serve il titolare"
    closePolicy: Popup.CloseOnEscape

    onOpened: {
        pad.clear()
        pad.message = ""
        pad.forceActiveFocus()
    }
    onRejected: OperatorGate.cancelPending()

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            objectName: "titolarePinText"
            Layout.fillWidth: true
            text: OperatorGate.pendingLabel + ": solo il titolare può farlo. Chiedi al titolare di scrivere il suo PIN."
            wrapMode: Text.WordWrap
            font.pixelSize: 16
        }
        PinPad {
            id: pad
            objectName: "titolarePinPad"
            Layout.alignment: Qt.AlignHCenter
            operators: OperatorGate.titolari
            okText: "Autorizza"
            onSubmitted: (operatorId, pin) => {
                const refusal = OperatorGate.authorise(operatorId, pin)
                if (refusal === "")
                    root.close()
                else
                    pad.message = refusal
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "titolarePinCancel"
            text: "Annulla"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
