import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

// The Operatori page, the PIN pad and the titolare's PIN asked on the spot,
// on the test's own app context: from no operator (no login) to a cassiere
// whose void waits for the titolare.
Item {
    id: window
    width: 1100
    height: 860

    OperatoriPage {
        id: page
        anchors.fill: parent
    }
    OperatorLock {
        id: lock
    }

    SignalSpy {
        id: refusedSpy
        target: OperatorGate
        signalName: "refused"
    }

    TestCase {
        name: "Operators"
        when: windowShown

        function typeInto(name, text) {
            const field = findChild(page, name)
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
        }
        function tapPin(pad, pin) {
            for (const digit of pin)
                mouseClick(findChild(pad, "pinKey" + digit))
            mouseClick(findChild(pad, "pinOk"))
        }
        function lockPopup() {
            return findChild(lock, "operatorLock")
        }

        function test_fromNoOperatorToATitolaresPermission() {
            // Nobody configured: no login, everything runs at once.
            verify(!OperatorGate.loginRequired)
            compare(OperatorGate.decide("annullamento"), "allowed")
            let ran = 0
            OperatorGate.request("annullamento", () => ran++)
            compare(ran, 1)

            // The first operator is the titolare and is the one at the till.
            typeInto("newOperatorName", "Anna")
            typeInto("newOperatorPin", "1357a9") // the field keeps digits only
            compare(findChild(page, "newOperatorPin").text, "13579")
            typeInto("newOperatorPin", "1357")
            mouseClick(findChild(page, "addOperatorButton"))
            tryCompare(OperatorGate, "loginRequired", true)
            compare(OperatorGate.currentName, "Anna")
            compare(OperatorGate.currentRole, "titolare")
            verify(findChild(page, "operatorCard_Anna"))

            // A cassiere, with a PIN too short first.
            typeInto("newOperatorName", "Luca")
            typeInto("newOperatorPin", "246")
            mouseClick(findChild(page, "addOperatorButton"))
            compare(findChild(page, "operatorCard_Luca"), null)
            typeInto("newOperatorPin", "2468")
            mouseClick(findChild(page, "addOperatorButton"))
            tryVerify(() => findChild(page, "operatorCard_Luca") !== null)
            compare(findChild(page, "operatorRole_Luca").text, "Cassiere")

            // The till changes hands: the PIN pad covers everything.
            OperatorGate.lock()
            tryCompare(lockPopup(), "opened", true)
            compare(OperatorGate.decide("vendita"), "refused")
            OperatorGate.request("vendita", () => ran++)
            compare(refusedSpy.count, 1)
            const pad = findChild(lockPopup().contentItem, "loginPinPad")
            mouseClick(findChild(pad, "pinOperator_Luca"))
            tapPin(pad, "1357") // Anna's, not Luca's
            compare(findChild(pad, "pinMessage").text, "PIN errato")
            verify(lockPopup().visible)
            tapPin(pad, "2468")
            tryCompare(lockPopup(), "visible", false)
            compare(OperatorGate.currentName, "Luca")

            // A void asks for the titolare; it runs once her PIN is typed.
            compare(OperatorGate.decide("vendita"), "allowed")
            compare(OperatorGate.decide("annullamento"), "ask")
            ran = 0
            OperatorGate.request("annullamento", () => ran++, true)
            const dialog = findChild(lock, "titolarePinDialog")
            tryCompare(dialog, "opened", true)
            compare(ran, 0)
            const titolarePad = findChild(dialog.contentItem, "titolarePinPad")
            tapPin(titolarePad, "2468") // Luca's own PIN is no titolare's
            compare(findChild(titolarePad, "pinMessage").text, "PIN del titolare errato")
            compare(ran, 0)
            tapPin(titolarePad, "1357")
            tryCompare(dialog, "visible", false)
            compare(ran, 1)
            // Kept for the void itself, which takes it; then gone.
            verify(OperatorGate.holds("annullamento"))
            OperatorGate.release("annullamento")
            verify(!OperatorGate.holds("annullamento"))

            // A cancelled request runs nothing.
            OperatorGate.request("chiusura", () => ran++)
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog, "titolarePinCancel"))
            tryCompare(dialog, "visible", false)
            compare(ran, 1)
            compare(OperatorGate.pendingLabel, "")
        }
    }
}
