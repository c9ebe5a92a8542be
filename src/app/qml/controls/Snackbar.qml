import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The one transient message bar: at the bottom centre of its parent, shown
// for 4 seconds unless told otherwise, on a dark background or on a
// coloured one ("red" for failures). It is a plain item, not a popup, so it
// never takes the focus (the scanner field keeps it). A message with an
// action (showAction) stays until its button or its close button is pressed,
// or another message takes its place.
Rectangle {
    id: root
    objectName: "messageBar"

    property alias text: label.text
    property alias labelObjectName: label.objectName
    // "" (the dark bar), "red", "orange", "blue" or "green".
    property string colorName: ""
    readonly property bool error: colorName === "red"
    property string actionText: ""
    property var action: null

    function show(message, colorName, milliseconds) {
        actionText = ""
        action = null
        label.text = message
        root.colorName = colorName || ""
        hideTimer.interval = milliseconds > 0 ? milliseconds : 4000
        root.visible = true
        hideTimer.restart()
    }

    function showAction(message, colorName, buttonText, run) {
        hideTimer.stop()
        label.text = message
        root.colorName = colorName || ""
        actionText = buttonText
        action = run
        root.visible = true
    }

    visible: false
    z: 1000
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 16
    width: Math.min(label.implicitWidth + 48 + (actions.visible ? actions.implicitWidth + 8 : 0),
                    parent ? parent.width - 32 : 600)
    height: Math.max(48, label.implicitHeight + 24)
    radius: 4
    color: Theme.snackbarColor(colorName)

    Label {
        id: label
        objectName: "messageBarText"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24 + (actions.visible ? actions.implicitWidth + 8 : 0)
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: Theme.white
        font.pixelSize: 15
    }

    Row {
        id: actions
        visible: root.actionText !== ""
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Button {
            objectName: "messageBarAction"
            text: root.actionText
            flat: true
            focusPolicy: Qt.NoFocus
            Material.foreground: Theme.white
            font.bold: true
            onClicked: {
                const run = root.action
                root.visible = false
                root.actionText = ""
                root.action = null
                if (run)
                    run()
            }
        }
        ToolButton {
            objectName: "messageBarClose"
            text: "✕"
            focusPolicy: Qt.NoFocus
            Material.foreground: Theme.white
            onClicked: {
                root.visible = false
                root.actionText = ""
                root.action = null
            }
        }
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: root.visible = false
    }
}
