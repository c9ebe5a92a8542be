import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// Over everything: the PIN pad while nobody is logged in (at start, after
// the idle time, on a switch of operator), the titolare's PIN asked for a
// guarded action, and what the check of the log found at start.
Item {
    id: root
    anchors.fill: parent

    // The window's page stack: a page opened by the operator who leaves
    // (settings, operators) closes when the PIN pad shows.
    property StackView navigator

    Popup {
        id: lock
        objectName: "operatorLock"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        closePolicy: Popup.NoAutoClose
        z: 1000
        padding: 0
        background: Rectangle { color: Theme.grey100 }

        // The wait after wrong PINs counts down on screen.
        property int waitSeconds: 0
        Timer {
            id: waitTimer
            interval: 1000
            repeat: true
            running: lock.visible && lock.waitSeconds > 0
            onTriggered: {
                lock.waitSeconds = OperatorGate.waitSeconds()
                if (lock.waitSeconds === 0)
                    pinPad.message = ""
            }
        }

        contentItem: ColumnLayout {
            spacing: 20
            Item { Layout.fillHeight: true }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: AppState.companyNameNotifier
                font.pixelSize: 26
                font.bold: true
                color: Material.color(Theme.seed)
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Chi è alla cassa? Scegli il tuo nome e scrivi il PIN."
                font.pixelSize: 18
            }
            PinPad {
                id: pinPad
                objectName: "loginPinPad"
                Layout.alignment: Qt.AlignHCenter
                operators: OperatorGate.operators
                waiting: lock.waitSeconds > 0
                onSubmitted: (operatorId, pin) => {
                    const refusal = OperatorGate.login(operatorId, pin)
                    pinPad.message = refusal
                    lock.waitSeconds = OperatorGate.waitSeconds()
                }
            }
            Label {
                objectName: "waitText"
                Layout.alignment: Qt.AlignHCenter
                visible: lock.waitSeconds > 0
                text: "Riprova tra " + lock.waitSeconds + " s"
                font.pixelSize: 16
            }
            Item { Layout.fillHeight: true }
        }

        onOpened: {
            pinPad.clear()
            pinPad.message = ""
            pinPad.selectedId = OperatorGate.operators.length === 1 ? OperatorGate.operators[0].id : -1
            lock.waitSeconds = OperatorGate.waitSeconds()
            pinPad.forceActiveFocus()
        }
    }

    function follow() {
        if (OperatorGate.locked && !lock.opened) {
            if (root.navigator && root.navigator.depth > 1)
                root.navigator.pop(null, StackView.Immediate)
            lock.open()
        }
        else if (!OperatorGate.locked && lock.visible)
            lock.close()
    }
    Connections {
        target: OperatorGate
        function onChanged() { root.follow() }
        function onTitolareNeeded() { titolare.open() }
        function onRefused(text) { refusedBar.show(text, "red") }
    }
    // The check of the log at start ends after the first frame.
    function showLogProblem() {
        if (OperatorGate.logProblem !== "")
            logProblem.open()
    }
    Connections {
        target: OperatorGate
        function onLogProblemChanged() { root.showLogProblem() }
    }
    Component.onCompleted: {
        follow()
        showLogProblem()
    }

    TitolarePinDialog {
        id: titolare
        objectName: "titolarePinDialog"
    }

    Dialog {
        id: logProblem
        objectName: "logProblemDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, (parent ? parent.width : 480) - 32)
        modal: true
        z: 1001
        title: "Registro delle operazioni"
        contentItem: Label {
            objectName: "logProblemText"
            text: OperatorGate.logProblem
                  + " Le righe scritte da Lirenza non si possono cambiare: qualcuno ha modificato il file dei dati."
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "logProblemOk"
                text: "Ho capito"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    Snackbar {
        id: refusedBar
        objectName: "operatorRefusedBar"
    }
}
