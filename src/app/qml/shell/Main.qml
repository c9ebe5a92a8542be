import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Lirenza"

    Material.theme: Material.Light
    Material.primary: Material.Red
    Material.accent: Material.Red

    Label {
        objectName: "homePlaceholder"
        anchors.centerIn: parent
        text: "Lirenza"
        font.pixelSize: 32
        font.bold: true
    }
}
