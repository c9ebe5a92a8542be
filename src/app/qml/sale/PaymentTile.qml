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
                objectName: "paymentTileLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.text !== ""
                text: root.text
                color: Theme.white
                // Never below 13 px on a small tile; a label wider than the
                // tile is drawn smaller to fit it.
                width: root.side - 8
                font.pixelSize: Math.max(13, Math.round(root.side * 0.1))
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
            }
        }
    }
}
