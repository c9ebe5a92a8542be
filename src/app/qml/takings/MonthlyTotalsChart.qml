import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirenza

// The year's monthly totals as columns, drawn from the same month rows the
// summary lists, so chart and list can never disagree. When the amounts do
// not fit above narrow columns they are left out; tapping a column shows its
// month and amount in the heading instead.
ColumnLayout {
    id: root
    objectName: "monthlyTotalsChart"

    // Twelve {name, total}: the yearly summary's month rows.
    property var months: []
    // The tapped column, -1 for the year's total.
    property int selected: -1

    readonly property real largest: months.reduce((most, m) => Math.max(most, m.total), 0)
    readonly property real yearTotal: months.reduce((sum, m) => sum + m.total, 0)
    readonly property bool empty: !months.some(m => m.total !== 0)
    readonly property alias columns: columnRepeater
    // Chart-wide, so the columns never mix styles: "Gen" or "G" under every
    // column, amounts above all of them or above none.
    readonly property bool shortNamesFit: months.every(
        m => monthMetrics.advanceWidth(m.name.substring(0, 3)) <= plot.columnWidth - 4)
    readonly property bool amountsFit: months.every(m => amountMetrics.advanceWidth(euro(m.total)) <= plot.columnWidth - 2)

    FontMetrics {
        id: monthMetrics
        font.pixelSize: 14
    }
    FontMetrics {
        id: amountMetrics
        font.pixelSize: 13
    }

    function euro(value) {
        return "€ " + Number(value).toLocaleString(Qt.locale("it_IT"), "f", 2)
    }

    spacing: 8
    onMonthsChanged: selected = -1

    Label {
        objectName: "chartHeading"
        Layout.fillWidth: true
        text: root.selected >= 0 ? root.months[root.selected].name + ": " + root.euro(root.months[root.selected].total)
                                 : "Totale dell'anno: " + root.euro(root.yearTotal)
        font.pixelSize: 17
        font.bold: true
        elide: Text.ElideRight
    }

    Item {
        id: plot
        Layout.fillWidth: true
        Layout.preferredHeight: 200

        // Room above the tallest column for its amount, below for the month.
        readonly property real labelHeight: 22
        readonly property real barArea: height - 2 * labelHeight
        readonly property real columnWidth: width / Math.max(1, root.months.length)

        Label {
            objectName: "chartEmpty"
            anchors.centerIn: parent
            visible: root.empty
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Nessuna chiusura registrata in quest'anno."
            color: Theme.grey700
            font.pixelSize: 16
        }

        Rectangle {
            // The axis.
            x: 0
            y: plot.labelHeight + plot.barArea
            width: plot.width
            height: 1
            color: Theme.grey400
        }

        Repeater {
            id: columnRepeater
            model: root.months
            delegate: Item {
                id: column
                required property var modelData
                required property int index
                readonly property real value: modelData.total
                readonly property string amountText: root.euro(value)
                // "Gen", "Feb"…: the first letters of the Italian month name.
                readonly property string monthText: root.shortNamesFit ? modelData.name.substring(0, 3)
                                                                       : modelData.name.charAt(0)
                readonly property real barHeight: root.largest > 0 ? Math.max(0, value) / root.largest * plot.barArea : 0
                objectName: "monthColumn" + (index + 1)
                x: index * plot.columnWidth
                width: plot.columnWidth
                height: plot.height

                Rectangle {
                    objectName: "bar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: plot.labelHeight + plot.barArea - height
                    width: Math.max(4, parent.width * 0.7)
                    height: column.barHeight
                    radius: 3
                    color: root.selected === column.index ? Theme.redPressed : Theme.red
                }
                Label {
                    objectName: "amountLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: plot.labelHeight + plot.barArea - column.barHeight - height - 2
                    // Only where it fits; the heading shows it otherwise.
                    visible: column.value !== 0 && root.amountsFit
                    text: column.amountText
                    font.pixelSize: 13
                }
                Label {
                    objectName: "monthLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: plot.labelHeight + plot.barArea + 3
                    text: column.monthText
                    font.pixelSize: 14
                    color: Theme.grey800
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.empty
                    onClicked: root.selected = root.selected === column.index ? -1 : column.index
                }
            }
        }
    }
}
