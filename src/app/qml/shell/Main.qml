import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Lirenza"

    Material.theme: Material.Light
    Material.primary: Theme.seed
    Material.accent: Theme.seed

    // Pages opened from a tab (settings, help) cover the home screen and
    // come back with their back arrow.
    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: MyHomePage {
            navigator: navigator
        }
    }

    // Receipts on screen, over whichever page is showing. Not on the first
    // frame: its file is read and the panel built in idle time after it.
    Loader {
        id: receiptPanel
        anchors.fill: parent
        asynchronous: true
        active: false
        source: "qrc:/Lirenza/qml/printing/ReceiptPanel.qml"
    }
    Component.onCompleted: Qt.callLater(() => receiptPanel.active = true)

    // The PIN pad and the titolare's PIN, over everything else.
    OperatorLock {
        navigator: navigator
    }

    // The customer's side of the counter, where the settings put it; made
    // only once a screen is chosen for it.
    Loader {
        active: CustomerDisplaySettings.target !== ""
        sourceComponent: CustomerDisplayWindow {
            mainWindow: root
        }
    }
}
