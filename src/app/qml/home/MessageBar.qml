import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The transient message bar at the bottom of a page: shown for 4 seconds
// unless told otherwise, red for failures. It never takes the focus.
Rectangle {
    id: root
    objectName: "messageBar"

    property alias text: label.text
    property alias labelObjectName: label.objectName
    property bool error: false

    function show(message, milliseconds, isError) {
        label.text = message
        root.error = isError === true
        hideTimer.interval = milliseconds > 0 ? milliseconds : 4000
        root.visible = true
        hideTimer.restart()
    }

    visible: false
    z: 1000
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 16
    width: Math.min(label.implicitWidth + 48, parent ? parent.width - 32 : 600)
    height: Math.max(48, label.implicitHeight + 24)
    radius: 4
    color: error ? "#d32f2f" : "#323232"

    Label {
        id: label
        objectName: "messageBarText"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 15
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: root.visible = false
    }
}
