pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Lirenza

// The operations log: who did what and when, filtered by day, operator and
// action, and exported as a CSV file into a folder the owner picks.
Page {
    id: root
    objectName: "operationLogPage"

    OperationLogViewModel {
        id: vm
    }

    readonly property var actionLabels: ["Tutte le azioni"].concat(vm.actionChoices.map(a => a.label))

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            objectName: "logProblemBanner"
            visible: vm.problem !== ""
            Layout.fillWidth: true
            text: vm.problem
            color: Theme.white
            wrapMode: Text.WordWrap
            padding: 10
            background: Rectangle { color: Theme.errorRed; radius: 6 }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Button {
                objectName: "logDayButton"
                text: vm.dayText
                onClicked: picker.open()
            }
            Button {
                objectName: "logAllDaysButton"
                text: "Tutti i giorni"
                flat: true
                onClicked: vm.clearDay()
            }
            ChoiceBox {
                objectName: "logOperatorChoice"
                Layout.fillWidth: true
                hint: "Tutti gli operatori"
                model: ["Tutti gli operatori"].concat(vm.operatorChoices)
                chosen: vm.operatorFilter === "" ? "Tutti gli operatori" : vm.operatorFilter
                onChose: v => vm.operatorFilter = (v === "Tutti gli operatori" ? "" : v)
            }
            ChoiceBox {
                objectName: "logActionChoice"
                Layout.fillWidth: true
                hint: "Tutte le azioni"
                model: root.actionLabels
                chosen: {
                    const found = vm.actionChoices.find(a => a.key === vm.actionFilter)
                    return found ? found.label : "Tutte le azioni"
                }
                onChose: v => {
                    const found = vm.actionChoices.find(a => a.label === v)
                    vm.actionFilter = found ? found.key : ""
                }
            }
        }

        ListView {
            id: list
            objectName: "logList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: vm.rows
            spacing: 2
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                height: rowText.implicitHeight + 14
                color: index % 2 === 0 ? Theme.white : Theme.grey100
                RowLayout {
                    id: rowText
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 8
                    spacing: 12
                    Label { text: row.modelData.time; Layout.preferredWidth: 150 }
                    Label {
                        objectName: "logOperator"
                        text: row.modelData.operator
                              + (row.modelData.authorisedBy !== "" ? " (autorizzato da " + row.modelData.authorisedBy + ")" : "")
                        Layout.preferredWidth: 230
                        wrapMode: Text.WordWrap
                    }
                    Label { objectName: "logAction"; text: row.modelData.action; Layout.preferredWidth: 170; font.bold: true }
                    Label {
                        objectName: "logDetails"
                        text: row.modelData.details
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                    }
                }
            }
            Label {
                objectName: "logEmpty"
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Nessuna operazione"
                color: Theme.grey700
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                objectName: "exportFolderText"
                Layout.fillWidth: true
                text: "Cartella: " + vm.folder
                elide: Text.ElideMiddle
            }
            Button {
                objectName: "exportFolderButton"
                text: "Scegli cartella"
                flat: true
                onClicked: folderDialog.open()
            }
            Button {
                objectName: "exportCsvButton"
                text: "Esporta CSV"
                highlighted: true
                Material.accent: Theme.seed
                onClicked: OperatorGate.request("esportazioni", () => exported.text = vm.exportCsv(), true)
            }
        }
        Label {
            id: exported
            objectName: "exportResult"
            visible: text !== ""
            Layout.fillWidth: true
            wrapMode: Text.WrapAnywhere
        }
    }

    DatePickerDialog {
        id: picker
        objectName: "logDatePicker"
        onDateChosen: (year, month, day) => vm.setDay(year, month, day)
    }

    FolderDialog {
        id: folderDialog
        title: "Cartella per l'esportazione"
        onAccepted: vm.setFolder(selectedFolder.toString())
    }
}
