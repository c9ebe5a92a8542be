pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Operatori": who may use the till, with which role and PIN, the idle time
// and the discount threshold; and, in its second tab, the operations log.
Page {
    id: root
    objectName: "operatoriPage"

    OperatoriViewModel {
        id: vm
    }

    // The titolare's permission that opened the page goes with it.
    Component.onDestruction: OperatorGate.release("operatori")

    function report(refusal, done) {
        if (refusal === "")
            messageBar.show(done);
        else
            messageBar.show(refusal, "red");
        return refusal === "";
    }

    // Not the page's header: the page stack's own title bar stands in for
    // a header.
    TabBar {
        id: tabs
        objectName: "operatoriTabs"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        Material.accent: Theme.seed
        TabButton {
            objectName: "operatoriTab"
            text: "Operatori"
        }
        TabButton {
            objectName: "registroTab"
            text: "Registro operazioni"
        }
    }

    StackLayout {
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tabs.currentIndex

        Flickable {
            contentHeight: column.implicitHeight + 48
            clip: true
            ScrollBar.vertical: ScrollBar {
            }

            ColumnLayout {
                id: column
                width: Math.min(parent.width - 48, 720)
                x: (parent.width - width) / 2
                y: 24
                spacing: 14

                Label {
                    objectName: "operatoriIntro"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    font.pixelSize: 15
                    text: vm.rows.length === 0 ? "Nessun operatore: Lirenza si usa senza PIN. Il primo operatore che aggiungi è il titolare; " + "da quel momento all'avvio e dopo l'inattività serve il PIN." : "Il titolare può fare tutto. Il cassiere vende, mette in coda, invia di nuovo, ristampa e " + "cerca; per il resto serve il PIN del titolare. Un operatore si disattiva, non si elimina: " + "il registro conserva il suo nome."
                }

                Repeater {
                    model: vm.rows
                    delegate: Frame {
                        id: card
                        required property var modelData
                        objectName: "operatorCard_" + modelData.name
                        Layout.fillWidth: true
                        opacity: modelData.enabled ? 1 : 0.6

                        RowLayout {
                            anchors.fill: parent
                            spacing: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                Label {
                                    text: card.modelData.name
                                    font.pixelSize: 18
                                    font.bold: true
                                }
                                Label {
                                    objectName: "operatorRole_" + card.modelData.name
                                    text: (card.modelData.role === "titolare" ? "Titolare" : "Cassiere") + (card.modelData.enabled ? "" : " · disattivato") + (card.modelData.granted.length + card.modelData.denied.length > 0 ? " · con eccezioni" : "")
                                    color: Theme.grey700
                                }
                            }
                            Button {
                                objectName: "changePin_" + card.modelData.name
                                text: "Cambia PIN"
                                flat: true
                                onClicked: pinDialog.ask(card.modelData)
                            }
                            Button {
                                objectName: "toggleRole_" + card.modelData.name
                                text: card.modelData.role === "titolare" ? "Rendi cassiere" : "Rendi titolare"
                                flat: true
                                onClicked: root.report(vm.setRole(card.modelData.id, card.modelData.role === "titolare" ? "cassiere" : "titolare"), "Ruolo cambiato")
                            }
                            Button {
                                objectName: "exceptions_" + card.modelData.name
                                text: "Eccezioni"
                                flat: true
                                visible: card.modelData.role === "cassiere"
                                onClicked: exceptionsDialog.ask(card.modelData)
                            }
                            Button {
                                objectName: "toggleEnabled_" + card.modelData.name
                                text: card.modelData.enabled ? "Disattiva" : "Riattiva"
                                flat: true
                                Material.foreground: card.modelData.enabled ? Theme.errorRed : Material.foreground
                                onClicked: root.report(vm.setEnabled(card.modelData.id, !card.modelData.enabled), card.modelData.enabled ? "Operatore disattivato" : "Operatore riattivato")
                            }
                        }
                    }
                }

                Label {
                    text: vm.rows.length === 0 ? "Il primo operatore (titolare)" : "Nuovo operatore"
                    font.pixelSize: 18
                    font.bold: true
                    Layout.topMargin: 10
                }
                TextField {
                    id: nameField
                    objectName: "newOperatorName"
                    Layout.fillWidth: true
                    placeholderText: "Nome"
                    maximumLength: 40
                }
                ChoiceBox {
                    id: roleChoice
                    objectName: "newOperatorRole"
                    Layout.fillWidth: true
                    visible: vm.rows.length > 0
                    hint: "Ruolo"
                    model: ["cassiere", "titolare"]
                    chosen: "cassiere"
                    onChose: v => roleChoice.chosen = v
                }
                TextField {
                    id: pinField
                    objectName: "newOperatorPin"
                    Layout.fillWidth: true
                    placeholderText: "PIN (da 4 a 8 cifre)"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhDigitsOnly
                    maximumLength: 8
                    validator: RegularExpressionValidator {
                        regularExpression: /[0-9]{0,8}/
                    }
                }
                Button {
                    objectName: "addOperatorButton"
                    text: "Aggiungi operatore"
                    highlighted: true
                    Material.accent: Theme.seed
                    onClicked: {
                        if (root.report(vm.addOperator(nameField.text, vm.rows.length === 0 ? "titolare" : roleChoice.chosen, pinField.text), "Operatore aggiunto")) {
                            nameField.text = "";
                            pinField.text = "";
                        }
                    }
                }

                Label {
                    text: "Impostazioni"
                    font.pixelSize: 18
                    font.bold: true
                    Layout.topMargin: 10
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: "Chiedi il PIN dopo minuti di inattività:"
                        Layout.fillWidth: true
                    }
                    TextField {
                        id: idleField
                        objectName: "idleMinutesField"
                        text: vm.idleMinutes
                        inputMethodHints: Qt.ImhDigitsOnly
                        implicitWidth: 90
                    }
                    Button {
                        objectName: "saveIdleMinutes"
                        text: "Salva"
                        flat: true
                        onClicked: root.report(vm.setIdleMinutes(idleField.text), "Tempo di inattività salvato")
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: "Sconto massimo del cassiere (%):"
                        Layout.fillWidth: true
                    }
                    TextField {
                        id: discountField
                        objectName: "discountThresholdField"
                        text: vm.discountThreshold
                        implicitWidth: 90
                    }
                    Button {
                        objectName: "saveDiscountThreshold"
                        text: "Salva"
                        flat: true
                        onClicked: root.report(vm.setDiscountThreshold(discountField.text), "Soglia dello sconto salvata")
                    }
                }
            }
        }

        OperationLogPage {
        }
    }

    Dialog {
        id: pinDialog
        objectName: "changePinDialog"
        property var operator: ({})
        function ask(op) {
            pinDialog.operator = op;
            newPin.text = "";
            pinDialog.open();
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 32)
        modal: true
        title: "Nuovo PIN di " + (pinDialog.operator.name || "")
        contentItem: TextField {
            id: newPin
            objectName: "changePinField"
            placeholderText: "PIN (da 4 a 8 cifre)"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 8
            validator: RegularExpressionValidator {
                regularExpression: /[0-9]{0,8}/
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "changePinSave"
                text: "Salva"
                flat: true
                onClicked: {
                    if (root.report(vm.changePin(pinDialog.operator.id, newPin.text), "PIN cambiato"))
                        pinDialog.close();
                }
            }
        }
    }

    Dialog {
        id: exceptionsDialog
        objectName: "exceptionsDialog"
        property var operator: ({
                "granted": [],
                "denied": []
            })
        function ask(op) {
            exceptionsDialog.operator = op;
            exceptionsDialog.open();
        }
        function modeOf(key) {
            const row = vm.rows.find(r => r.id === exceptionsDialog.operator.id) || exceptionsDialog.operator;
            if (row.granted.indexOf(key) >= 0)
                return "concessa";
            if (row.denied.indexOf(key) >= 0)
                return "negata";
            return "ruolo";
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(620, (parent ? parent.width : 620) - 32)
        height: Math.min(640, (parent ? parent.height : 640) - 32)
        modal: true
        title: "Eccezioni di " + (exceptionsDialog.operator.name || "")
        contentItem: ColumnLayout {
            spacing: 8
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "\"Come il ruolo\" segue il ruolo di cassiere; \"Concessa\" lo lascia fare senza titolare; " + "\"Negata\" chiede il titolare anche per ciò che il cassiere di solito fa."
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                // Managing operators stays the titolare's whatever is set here.
                model: vm.actions.filter(a => a.key !== "operatori")
                spacing: 4
                delegate: RowLayout {
                    id: actionRow
                    required property var modelData
                    width: ListView.view.width
                    Label {
                        Layout.fillWidth: true
                        text: actionRow.modelData.label + (actionRow.modelData.cassiere ? "" : " (titolare)")
                        wrapMode: Text.WordWrap
                    }
                    ChoiceBox {
                        objectName: "exception_" + actionRow.modelData.key
                        implicitWidth: 190
                        model: ["Come il ruolo", "Concessa", "Negata"]
                        readonly property var modes: ["ruolo", "concessa", "negata"]
                        chosen: model[modes.indexOf(exceptionsDialog.modeOf(actionRow.modelData.key))]
                        onChose: v => root.report(vm.setException(exceptionsDialog.operator.id, actionRow.modelData.key, modes[model.indexOf(v)]), "Eccezione salvata")
                    }
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "exceptionsClose"
                text: "Chiudi"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Snackbar {
        id: messageBar
        objectName: "operatoriMessageBar"
    }
}
