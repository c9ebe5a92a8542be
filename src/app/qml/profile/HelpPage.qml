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
            messageBar.show("Impossibile avviare il client di posta elettronica.")
    }
    function inviaMessaggioWhatsApp() {
        if (!root.viewModel.inviaMessaggioWhatsApp())
            messageBar.show("Impossibile avviare WhatsApp.")
    }

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "helpBackButton"
                contentItem: AppIcon { name: "back"; color: Theme.white }
                onClicked: root.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: "Aiuto e Supporto"
                color: Theme.white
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
                { label: "Contatta via Email", icon: "email", colour: Theme.blueDarker, name: "helpEmailEntry", action: () => root.inviaEmail() },
                { label: "Contatta via WhatsApp", icon: "chat", colour: Theme.greenDark, name: "helpWhatsAppEntry", action: () => root.inviaMessaggioWhatsApp() }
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
                    color: entry.pressed ? Theme.grey100 : Theme.white
                    border.color: Theme.grey300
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

    Snackbar {
        id: messageBar
        objectName: "helpMessageBar"
    }
}
