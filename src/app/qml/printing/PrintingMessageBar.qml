import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Transient message at the bottom of a settings page, 4 seconds.
Rectangle {
    id: bar
    objectName: "messageBar"

    property string text: ""
    // "red", "orange", "blue", "green" or "" (the default dark bar)
    property string colorName: ""

    function show(message, name) {
        text = message
        colorName = name || ""
        visible = true
        hideTimer.restart()
    }

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    height: messageLabel.implicitHeight + 28
    visible: false
    z: 10
    color: {
        switch (colorName) {
        case "red": return "#d32f2f"
        case "orange": return "#ef6c00"
        case "blue": return "#1976d2"
        case "green": return "#2e7d32"
        default: return "#323232"
        }
    }

    Label {
        id: messageLabel
        objectName: "messageText"
        anchors.fill: parent
        anchors.margins: 14
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: "white"
        text: bar.text
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: bar.visible = false
    }
}
