import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The operator at the till, in the app bar; a tap hands the till to another
// operator (the PIN pad shows).
ToolButton {
    id: root
    objectName: "operatorBadge"
    visible: OperatorGate.loginRequired
    Material.foreground: Theme.white
    contentItem: Row {
        spacing: 6
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "person"
            color: Theme.white
        }
        Label {
            objectName: "operatorName"
            anchors.verticalCenter: parent.verticalCenter
            text: OperatorGate.currentName
            color: Theme.white
            font.pixelSize: 16
            font.bold: true
        }
    }
    ToolTip.visible: hovered
    ToolTip.text: "Cambia operatore"
    onClicked: OperatorGate.lock()
}
