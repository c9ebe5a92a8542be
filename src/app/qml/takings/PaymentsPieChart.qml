import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirenza

// The day's takings by payment method as a pie with its legend, drawn from
// the same {label, amount} rows the details list. Only positive amounts
// make a slice; the legend, below the pie, lists every row, so a day whose
// refunds cancel its sales still shows its rows, without a pie.
ColumnLayout {
    id: root
    objectName: "paymentsPieChart"

    // [{label, amount}]: the details' payment rows.
    property var payments: []

    readonly property real positiveSum: payments.reduce((sum, p) => sum + Math.max(0, p.amount), 0)
    readonly property bool empty: !(positiveSum > 0)
    readonly property var colours: [Theme.red, Theme.blueDark, Theme.amber, Theme.greenDark, Theme.teal,
        Theme.orangeDark, Theme.blueGrey, Theme.grey500]
    // Per row: its colour and, for a positive amount, its share and arc (radians from 12 o'clock).
    readonly property var slices: {
        const list = []
        let start = 0
        for (let i = 0; i < payments.length; ++i) {
            const share = empty ? 0 : Math.max(0, payments[i].amount) / positiveSum
            list.push({ label: payments[i].label, amount: payments[i].amount, share: share,
                        start: start, sweep: share * 2 * Math.PI, color: colours[i % colours.length] })
            start += share * 2 * Math.PI
        }
        return list
    }
    readonly property alias legend: legendRepeater

    function euro(value) {
        return "€ " + Number(value).toLocaleString(Qt.locale("it_IT"), "f", 2)
    }

    spacing: 8

    Label {
        objectName: "pieEmpty"
        visible: root.payments.length === 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Nessun pagamento registrato."
        color: Theme.grey700
        font.pixelSize: 16
    }

    Canvas {
        id: pie
        objectName: "pie"
        visible: !root.empty
        Layout.preferredWidth: 160
        Layout.preferredHeight: 160
        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - 2
            for (const s of root.slices) {
                if (s.sweep <= 0)
                    continue
                ctx.beginPath()
                ctx.moveTo(width / 2, height / 2)
                ctx.arc(width / 2, height / 2, r, s.start - Math.PI / 2, s.start + s.sweep - Math.PI / 2, false)
                ctx.closePath()
                ctx.fillStyle = s.color
                ctx.fill()
                // A white edge keeps neighbouring slices apart.
                ctx.strokeStyle = "white"
                ctx.lineWidth = 2
                ctx.stroke()
            }
        }
        Connections {
            target: root
            function onSlicesChanged() { pie.requestPaint() }
        }
    }

    ColumnLayout {
        visible: root.payments.length > 0
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            id: legendRepeater
            model: root.slices
            delegate: RowLayout {
                id: entry
                required property var modelData
                required property int index
                objectName: "legend" + index
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    objectName: "swatch"
                    implicitWidth: 16
                    implicitHeight: 16
                    radius: 3
                    color: entry.modelData.color
                }
                Label {
                    objectName: "legendLabel"
                    Layout.fillWidth: true
                    text: entry.modelData.label
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "legendAmount"
                    text: root.euro(entry.modelData.amount)
                          + (entry.modelData.share > 0 ? " (" + Math.round(entry.modelData.share * 100) + "%)" : "")
                    font.pixelSize: 15
                    font.bold: true
                }
            }
        }
    }
}
