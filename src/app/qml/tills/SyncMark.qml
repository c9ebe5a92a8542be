import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// In the app bar when the till has a shop's server: connected, offline with
// the events waiting, or a sync error. Nothing with no server.
Item {
    id: root
    objectName: "syncMark"

    implicitWidth: visible ? mark.implicitWidth : 0
    implicitHeight: mark.implicitHeight
    visible: vm.state !== "off"

    PiuCasseViewModel {
        id: vm
        Component.onCompleted: vm.load()
    }

    Label {
        id: mark
        objectName: "syncMarkText"
        anchors.verticalCenter: parent.verticalCenter
        text: vm.state === "connected" ? "● In rete"
            : vm.state === "connecting" ? "○ Collegamento…"
            : vm.state === "offline" ? "○ Non in rete · " + vm.pending
            : "⚠ Errore sincronizzazione"
        font.pixelSize: 15
        font.bold: true
        color: vm.state === "failing" ? Theme.errorRed : vm.state === "connected" ? Theme.greenDark : Theme.grey800
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        background: Rectangle { color: Theme.white; radius: 4 }
        ToolTip.visible: hover.hovered
        ToolTip.text: vm.stateText
        HoverHandler { id: hover }
    }
}
