import QtQuick
import QtQuick.Window
import Lirenza

// The customer display's own window, where the settings put it: full screen
// on the chosen screen (hidden while that screen is not connected) or, in
// the demo, a window beside the till's. It never takes the keyboard.
Window {
    id: root
    objectName: "customerDisplayWindow"

    // The till's window, which a window beside it follows.
    property Window mainWindow
    readonly property string target: CustomerDisplaySettings.target
    readonly property bool besideMain: target === CustomerDisplaySettings.windowTarget
    readonly property var targetScreen: CustomerDisplaySettings.targetScreen >= 0
                                        ? Qt.application.screens[CustomerDisplaySettings.targetScreen] : null
    readonly property bool wanted: besideMain ? mainWindow !== null : targetScreen !== null
    readonly property alias face: face

    title: "Lirenza – cliente"
    color: Theme.grey900
    flags: besideMain ? Qt.Window | Qt.WindowDoesNotAcceptFocus
                      : Qt.Window | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    width: 800
    height: 480

    function place() {
        if (!wanted) {
            visible = false
            return
        }
        if (besideMain) {
            screen = mainWindow.screen
            x = mainWindow.x + mainWindow.width + 16
            y = mainWindow.y
            width = 800
            height = 480
            visibility = Window.Windowed
        } else {
            screen = targetScreen
            x = targetScreen.virtualX
            y = targetScreen.virtualY
            width = targetScreen.width
            height = targetScreen.height
            visibility = Window.FullScreen
        }
    }

    onWantedChanged: place()
    onTargetScreenChanged: place()
    Component.onCompleted: place()

    CustomerDisplay {
        id: face
        anchors.fill: parent
    }
}
