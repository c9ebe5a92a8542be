import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// Shown instead of the main window when Lirenza is already running.
ApplicationWindow {
    id: notice
    objectName: "alreadyRunningDialog"
    width: 380
    height: 170
    visible: true
    flags: Qt.Dialog
    title: "Lirenza"

    Material.theme: Material.Light
    Material.primary: Theme.seed
    Material.accent: Theme.seed

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "alreadyRunningText"
            Layout.fillWidth: true
            text: "Lirenza è già in esecuzione."
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            text: "Usa la finestra già aperta."
            wrapMode: Text.WordWrap
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "alreadyRunningOk"
            Layout.alignment: Qt.AlignRight
            text: "OK"
            highlighted: true
            onClicked: Qt.quit()
        }
    }
}
