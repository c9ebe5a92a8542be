pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// One search tab of the invoice page: the two dates, "Cerca", and below a
// progress indicator, the results or "Nessuna fattura trovata.".
Item {
    id: root

    property string startLabel
    property string endLabel
    property bool busy
    property int count
    // The list showing the results, shown when there are some.
    default property alias results: resultsArea.data
    // Prefix of the objectNames of this tab's controls ("ricevute", "emesse").
    property string name

    signal pickDate(bool isStart)
    signal search()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: root.name + "StartDate"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                flat: true
                text: root.startLabel
                font.pixelSize: 16
                Material.foreground: Theme.seed
                onClicked: root.pickDate(true)
            }
            Button {
                objectName: root.name + "EndDate"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                flat: true
                text: root.endLabel
                font.pixelSize: 16
                Material.foreground: Theme.seed
                onClicked: root.pickDate(false)
            }
        }
        Button {
            objectName: root.name + "Search"
            Layout.alignment: Qt.AlignHCenter
            text: "Cerca"
            onClicked: root.search()
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                objectName: root.name + "Progress"
                anchors.centerIn: parent
                visible: root.busy
                running: visible
                Material.accent: Theme.seed
            }
            Item {
                id: resultsArea
                objectName: root.name + "Results"
                anchors.fill: parent
                visible: !root.busy && root.count > 0
            }
            Label {
                objectName: root.name + "Empty"
                anchors.centerIn: parent
                visible: !root.busy && root.count === 0
                text: "Nessuna fattura trovata."
            }
        }
    }
}
