import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The category chips, wrapped onto as many rows as they need so that every
// one can be reached with a tap.
Flow {
    id: root
    objectName: "categorySelection"

    property var categories: []
    property string selected: ""

    signal categoryTapped(string name)

    spacing: 8
    topPadding: 8
    bottomPadding: 8

    Repeater {
        model: root.categories

        delegate: AbstractButton {
            id: chip
            required property string modelData
            readonly property bool current: modelData === root.selected
            objectName: "categoryChip_" + modelData
            height: 44
            focusPolicy: Qt.NoFocus
            leftPadding: 16
            rightPadding: 16
            text: modelData

            contentItem: Row {
                spacing: 6
                AppIcon {
                    visible: chip.modelData === "Cerca"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: Theme.white
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData
                    font.pixelSize: 16
                    color: chip.current ? Theme.white : Theme.black
                }
            }
            background: Rectangle {
                radius: height / 2
                color: chip.current ? Theme.red : Theme.grey300
                opacity: chip.pressed ? 0.8 : 1
            }
            onClicked: root.categoryTapped(modelData)
        }
    }
}
