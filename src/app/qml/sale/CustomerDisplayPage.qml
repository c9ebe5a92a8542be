import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Display cliente": which screen shows the customer the sale. Off unless
// a screen is chosen; in the demo it can be a window beside the till's.
Page {
    id: root
    objectName: "customerDisplayPage"
    title: "Display cliente"

    // Choices: {value, label}; a screen chosen earlier and now disconnected
    // stays listed, so the choice can be seen and changed.
    readonly property var choices: {
        const target = CustomerDisplaySettings.target
        const list = [{ value: "", label: "Spento" }]
        const screens = Qt.application.screens
        for (let i = 0; i < screens.length; ++i) {
            const s = screens[i]
            list.push({ value: CustomerDisplaySettings.screenKey(i),
                        label: "Schermo " + (i + 1) + ": " + s.name + " (" + s.width + "×" + s.height + ")" })
        }
        if (target !== "" && target !== CustomerDisplaySettings.windowTarget && CustomerDisplaySettings.targetScreen < 0)
            list.push({ value: target, label: target + " (non collegato)" })
        if (AppState.demo || target === CustomerDisplaySettings.windowTarget)
            list.push({ value: CustomerDisplaySettings.windowTarget, label: "Finestra accanto alla cassa (demo)" })
        return list
    }

    ColumnLayout {
        width: Math.min(parent.width - 48, 560)
        x: (parent.width - width) / 2
        y: 24
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: "Il display mostra al cliente l'ultimo articolo, il totale e il resto. Scegli lo schermo:"
            wrapMode: Text.Wrap
            font.pixelSize: 16
        }

        ButtonGroup {
            id: group
        }

        Repeater {
            model: root.choices
            delegate: RadioButton {
                required property var modelData
                required property int index
                objectName: "customerDisplayChoice" + index
                Layout.fillWidth: true
                text: modelData.label
                checked: CustomerDisplaySettings.target === modelData.value
                ButtonGroup.group: group
                Material.accent: Theme.seed
                onClicked: CustomerDisplaySettings.target = modelData.value
            }
        }
    }
}
