import QtQuick
import QtQuick.Controls
import Lirenza

// A square tile of a payment method: its colour, its icon in white and, when
// it has one, its label in bold below the icon.
AbstractButton {
    id: root

    property color tileColor
    property string iconName
    property real side: 300

    implicitWidth: side
    implicitHeight: side
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: 16
        color: root.down ? Qt.darker(root.tileColor, 1.2) : root.tileColor
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: root.side * 0.04

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.iconName
                size: root.side * (root.text === "" ? 0.5 : 0.4)
                color: Theme.white
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.text !== ""
                text: root.text
                color: Theme.white
                font.pixelSize: Math.round(root.side * 0.1)
                font.bold: true
            }
        }
    }
}
