import QtQuick
import QtQuick.Controls

// The transient message of the sale screen, shown for 4 seconds. It is a
// plain item, not a popup, so it never takes the focus from the scanner field.
Rectangle {
    id: root
    objectName: "saleSnackbar"

    property alias text: label.text
    property bool error: false

    function show(message, isError) {
        label.text = message
        root.error = isError
        root.visible = true
        hideTimer.restart()
    }

    visible: false
    z: 100
    width: Math.min(label.implicitWidth + 48, parent ? parent.width - 32 : 600)
    height: 48
    radius: 4
    color: error ? "#d32f2f" : "#323232"

    Label {
        id: label
        objectName: "snackbarText"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 15
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: root.visible = false
    }
}
