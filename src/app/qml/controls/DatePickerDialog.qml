import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// A modal date picker in red (Qt 6.4 has none): a month grid with the week
// days above it and arrows to change month, between minimumDate and
// maximumDate. "OK" hands the chosen day to accepted(year, month 1-12, day);
// "Annulla" or closing changes nothing.
// Not a bound-scope file: Qt 6.4's MonthGrid and DayOfWeekRow set the day's
// data as context properties, which a bound delegate's context refuses with a
// warning for every cell.
Dialog {
    id: root
    objectName: "datePicker"

    property date initialDate: new Date()
    property date minimumDate: new Date(2000, 0, 1)
    property date maximumDate: new Date(2101, 0, 1)

    // The day shown as chosen and the month shown, in local time.
    property int year: initialDate.getFullYear()
    property int month: initialDate.getMonth()
    property int day: initialDate.getDate()
    property int shownYear: year
    property int shownMonth: month

    signal dateChosen(int year, int month, int day)

    function openAt(date) {
        root.initialDate = date
        root.year = date.getFullYear()
        root.month = date.getMonth()
        root.day = date.getDate()
        root.shownYear = root.year
        root.shownMonth = root.month
        root.open()
    }
    function inRange(y, m, d) {
        const t = new Date(y, m, d).getTime()
        const lo = new Date(minimumDate.getFullYear(), minimumDate.getMonth(), minimumDate.getDate()).getTime()
        const hi = new Date(maximumDate.getFullYear(), maximumDate.getMonth(), maximumDate.getDate()).getTime()
        return t >= lo && t <= hi
    }
    function stepMonth(delta) {
        let m = root.shownMonth + delta
        let y = root.shownYear
        if (m < 0) { m = 11; y -= 1 }
        if (m > 11) { m = 0; y += 1 }
        if (!root.inRange(y, m, 1) && !root.inRange(y, m, new Date(y, m + 1, 0).getDate()))
            return
        root.shownYear = y
        root.shownMonth = m
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    Material.accent: Theme.seed
    Material.primary: Theme.seed
    padding: 12
    onAccepted: root.dateChosen(root.year, root.month + 1, root.day)

    header: Rectangle {
        implicitHeight: 72
        color: Theme.red
        Label {
            objectName: "datePickerTitle"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 24
            text: new Date(root.year, root.month, root.day).toLocaleDateString(Qt.locale("it_IT"), "ddd d MMM yyyy")
            color: Theme.white
            font.pixelSize: 24
        }
    }

    contentItem: ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "datePickerPrevious"
                contentItem: AppIcon { name: "chevronLeft"; color: Theme.grey800 }
                onClicked: root.stepMonth(-1)
            }
            Label {
                objectName: "datePickerMonth"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: new Date(root.shownYear, root.shownMonth, 1).toLocaleDateString(Qt.locale("it_IT"), "MMMM yyyy")
                font.bold: true
            }
            ToolButton {
                objectName: "datePickerNext"
                contentItem: AppIcon { name: "chevronRight"; color: Theme.grey800 }
                onClicked: root.stepMonth(1)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: grid.locale
            delegate: Label {
                required property string shortName
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                color: Theme.grey600
            }
        }
        MonthGrid {
            id: grid
            objectName: "datePickerGrid"
            Layout.fillWidth: true
            Layout.preferredWidth: 320
            Layout.preferredHeight: 260
            month: root.shownMonth
            year: root.shownYear
            locale: Qt.locale("it_IT")
            delegate: Rectangle {
                id: cell
                required property var model
                readonly property bool selectable: cell.model.month === root.shownMonth
                    && root.inRange(cell.model.year, cell.model.month, cell.model.day)
                readonly property bool chosen: cell.model.year === root.year && cell.model.month === root.month
                    && cell.model.day === root.day
                objectName: "day_" + cell.model.year + "_" + (cell.model.month + 1) + "_" + cell.model.day
                implicitWidth: 40
                implicitHeight: 36
                radius: height / 2
                color: chosen && selectable ? Theme.red : Theme.transparent
                Label {
                    anchors.centerIn: parent
                    text: cell.model.day
                    color: cell.chosen && cell.selectable ? Theme.white
                         : cell.selectable ? (cell.model.today ? Theme.red : Theme.grey900) : Theme.grey300
                }
            }
            onClicked: date => {
                // MonthGrid reports midnight UTC: read the calendar day in UTC.
                const y = date.getUTCFullYear(), m = date.getUTCMonth(), d = date.getUTCDate()
                if (m !== root.shownMonth || !root.inRange(y, m, d))
                    return
                root.year = y
                root.month = m
                root.day = d
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "datePickerCancel"
            text: "Annulla"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "datePickerOk"
            text: "OK"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
