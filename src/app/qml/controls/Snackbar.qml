import QtQuick
import QtQuick.Controls
import Lirenza

// The one transient message bar: at the bottom centre of its parent, shown
// for 4 seconds unless told otherwise, on a dark background or on a
// coloured one ("red" for failures). It is a plain item, not a popup, so it
// never takes the focus (the scanner field keeps it).
Rectangle {
    id: root
    objectName: "messageBar"

    property alias text: label.text
    property alias labelObjectName: label.objectName
    // "" (the dark bar), "red", "orange", "blue" or "green".
    property string colorName: ""
    readonly property bool error: colorName === "red"

    function show(message, colorName, milliseconds) {
        label.text = message
        root.colorName = colorName || ""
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
    color: Theme.snackbarColor(colorName)

    Label {
        id: label
        objectName: "messageBarText"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: Theme.white
        font.pixelSize: 15
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: root.visible = false
    }
}
