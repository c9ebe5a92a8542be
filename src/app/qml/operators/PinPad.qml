import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// Who is typing (a tile per operator) and a keypad for the PIN. The digits
// never show; the physical keyboard works too.
ColumnLayout {
    id: root

    // {id, name, role}
    property var operators: []
    property int selectedId: operators.length === 1 ? operators[0].id : -1
    property string pin: ""
    property string message: ""
    property string okText: "Entra"
    // Set by the owner while a PIN cannot be typed (the wait after wrong PINs).
    property bool waiting: false

    signal submitted(int operatorId, string pin)

    function clear() {
        pin = ""
    }
    function typeDigit(digit) {
        if (root.pin.length < 8)
            root.pin += digit
    }
    function submit() {
        if (root.selectedId < 0) {
            root.message = "Scegli chi sei"
            return
        }
        if (root.pin.length < 4) {
            root.message = "Il PIN ha almeno 4 cifre"
            return
        }
        const typed = root.pin
        root.pin = ""
        root.submitted(root.selectedId, typed)
    }

    spacing: 16
    focus: true
    Keys.onPressed: event => {
        if (event.text >= "0" && event.text <= "9" && event.text.length === 1) {
            root.typeDigit(event.text)
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            root.pin = root.pin.slice(0, -1)
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.submit()
            event.accepted = true
        }
    }

    Flow {
        Layout.fillWidth: true
        Layout.maximumWidth: 520
        Layout.alignment: Qt.AlignHCenter
        spacing: 10
        Repeater {
            model: root.operators
            delegate: Button {
                required property var modelData
                objectName: "pinOperator_" + modelData.name
                text: modelData.name + (modelData.role === "titolare" ? " (titolare)" : "")
                highlighted: root.selectedId === modelData.id
                font.pixelSize: 18
                Material.accent: Theme.seed
                onClicked: {
                    root.selectedId = modelData.id
                    root.message = ""
                    root.forceActiveFocus()
                }
            }
        }
    }

    Label {
        objectName: "pinDots"
        Layout.alignment: Qt.AlignHCenter
        text: root.pin.length > 0 ? "\u25CF ".repeat(root.pin.length).trim() : "PIN"
        color: root.pin.length > 0 ? Theme.black : Theme.grey400
        font.pixelSize: 30
        font.letterSpacing: 6
    }

    GridLayout {
        Layout.alignment: Qt.AlignHCenter
        columns: 3
        rowSpacing: 8
        columnSpacing: 8
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "\u232B", "0", "OK"]
            delegate: Button {
                required property string modelData
                objectName: modelData === "OK" ? "pinOk" : modelData === "\u232B" ? "pinBack" : "pinKey" + modelData
                text: modelData === "OK" ? root.okText : modelData
                enabled: !root.waiting
                implicitWidth: 96
                implicitHeight: 72
                leftPadding: 4
                rightPadding: 4
                font.pixelSize: modelData !== "OK" ? 26 : root.okText.length > 6 ? 14 : 18
                highlighted: modelData === "OK"
                Material.accent: Theme.seed
                onClicked: {
                    if (modelData === "OK")
                        root.submit()
                    else if (modelData === "\u232B")
                        root.pin = root.pin.slice(0, -1)
                    else
                        root.typeDigit(modelData)
                    root.forceActiveFocus()
                }
            }
        }
    }

    Label {
        objectName: "pinMessage"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 480
        visible: text !== ""
        text: root.message
        color: Theme.errorRed
        font.pixelSize: 16
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
}
