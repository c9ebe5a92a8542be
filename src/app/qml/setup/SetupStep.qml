import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// One step of the first-use setup: its title, what it is for, its fields,
// and the outcome of its check (a login, a test page) in green or red.
ScrollView {
    id: root

    property string title
    property string explanation
    property string outcome
    property bool outcomeOk: true
    default property alias fields: fieldColumn.data

    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: Math.min(root.availableWidth - 32, 640)
        x: (root.availableWidth - width) / 2
        spacing: 12

        Item { Layout.preferredHeight: 8 }
        Label {
            objectName: "setupStepTitle"
            text: root.title
            font.pixelSize: 22
            font.bold: true
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            text: root.explanation
            font.pixelSize: 15
            color: Theme.grey600
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            id: fieldColumn
            Layout.fillWidth: true
            spacing: 10
        }
        Label {
            objectName: "setupOutcome"
            visible: root.outcome !== ""
            text: root.outcome
            color: root.outcomeOk ? Theme.greenDark : Theme.red
            font.pixelSize: 16
            font.bold: true
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: 8 }
    }
}
