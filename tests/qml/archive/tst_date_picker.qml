import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

// The date picker of the archive and invoice searches: its month grid is
// built without warnings, and a tapped day is the one handed back.
Item {
    id: top
    width: 800
    height: 800

    Component {
        id: pickerComponent
        DatePickerDialog {}
    }

    TestCase {
        name: "DatePicker"
        when: windowShown

        SignalSpy { id: chosen; signalName: "dateChosen" }

        function test_monthGridAndChoice() {
            failOnWarning(/internal context/)
            failOnWarning(/Binding loop/)
            const picker = createTemporaryObject(pickerComponent, top)
            chosen.target = picker
            chosen.clear()
            picker.openAt(new Date(2026, 11, 1))
            tryCompare(picker, "opened", true)
            const grid = findChild(picker, "datePickerGrid")
            const cell = findChild(grid, "day_2026_12_15")
            verify(cell)
            mouseClick(cell)
            compare(picker.day, 15)
            mouseClick(findChild(picker, "datePickerOk"))
            compare(chosen.count, 1)
            const args = chosen.signalArguments[0]
            compare([args[0], args[1], args[2]], [2026, 12, 15])
        }
    }
}
