import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// One unit of the cart: "name - €price" and its delete button.
ItemDelegate {
    id: root

    required property string title
    signal removeRequested

    focusPolicy: Qt.NoFocus
    height: 44
    text: title
    font.pixelSize: 15
    rightPadding: 48

    ToolButton {
        objectName: "cartItemDelete"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.NoFocus
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: "delete"
                color: Theme.red
            }
        }
        onClicked: root.removeRequested()
    }
}
