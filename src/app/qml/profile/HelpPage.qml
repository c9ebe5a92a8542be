import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Aiuto e Supporto": write to support by e-mail or WhatsApp.
Page {
    id: root
    objectName: "helpPage"

    property var viewModel

    function inviaEmail() {
        if (!root.viewModel.inviaEmail())
            messageBar.show("Impossibile avviare il client di posta elettronica.", 4000, false)
    }
    function inviaMessaggioWhatsApp() {
        if (!root.viewModel.inviaMessaggioWhatsApp())
            messageBar.show("Impossibile avviare WhatsApp.", 4000, false)
    }

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "helpBackButton"
                contentItem: AppIcon { name: "back"; color: "white" }
                onClicked: root.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: "Aiuto e Supporto"
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
        }
    }

    ColumnLayout {
        width: Math.min(parent.width - 48, 640)
        x: (parent.width - width) / 2
        y: 24
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: "Hai bisogno di aiuto? Contattaci via Email, WhatsApp o Sito Web."
            wrapMode: Text.Wrap
            font.pixelSize: 18
        }

        Repeater {
            model: [
                { label: "Contatta via Email", icon: "email", colour: "#1565c0", name: "helpEmailEntry", action: () => root.inviaEmail() },
                { label: "Contatta via WhatsApp", icon: "chat", colour: "#2e7d32", name: "helpWhatsAppEntry", action: () => root.inviaMessaggioWhatsApp() }
            ]
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                objectName: modelData.name
                Layout.fillWidth: true
                implicitHeight: 64
                onClicked: modelData.action()
                background: Rectangle {
                    radius: 12
                    color: entry.pressed ? "#f5f5f5" : "white"
                    border.color: "#e0e0e0"
                }
                contentItem: RowLayout {
                    spacing: 16
                    AppIcon {
                        Layout.leftMargin: 8
                        name: entry.modelData.icon
                        color: entry.modelData.colour
                        size: 28
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.modelData.label
                        font.pixelSize: 18
                    }
                }
            }
        }
    }

    MessageBar {
        id: messageBar
        objectName: "helpMessageBar"
    }
}
