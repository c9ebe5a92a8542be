import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Dati aziendali": the shop's identity, the catalogue backup, the
// cumulative takings and the way to the yearly summary.
Page {
    id: root
    objectName: "datiAziendaPage"
    title: "Dati aziendali"

    readonly property alias viewModel: vm

    DatiAziendaViewModel {
        id: vm
        onMessage: (text, error) => bar.show(text, error ? "red" : "", error ? 5000 : 4000)
        onImported: importedDialog.open()
    }
    Component.onCompleted: vm.loadStoredCredentials()
    StackView.onActivated: vm.loadCumulativeTotal()

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 560)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12

            Repeater {
                model: [
                    { key: "ragioneSociale", label: "Ragione sociale" },
                    { key: "partitaIVA", label: "Partita IVA" },
                    { key: "indirizzo", label: "Indirizzo" },
                    { key: "telefono", label: "Telefono" },
                    { key: "email", label: "Email" }
                ]
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: entry.modelData.label
                        color: Theme.grey700
                    }
                    TextField {
                        id: field
                        objectName: "field_" + entry.modelData.key
                        Layout.fillWidth: true
                        placeholderText: entry.modelData.label
                        enabled: vm.loaded
                        text: vm[entry.modelData.key]
                        onTextEdited: vm[entry.modelData.key] = text
                        Connections {
                            target: vm
                            function onFieldsChanged() {
                                if (field.text !== vm[entry.modelData.key])
                                    field.text = vm[entry.modelData.key]
                            }
                        }
                    }
                }
            }
            Button {
                objectName: "salvaDatiButton"
                Layout.fillWidth: true
                text: "Salva dati"
                enabled: vm.loaded
                Material.background: Theme.red
                Material.foreground: Theme.white
                onClicked: vm.storeCredentials()
            }
            Button {
                objectName: "importaBackupButton"
                Layout.fillWidth: true
                text: "Importa Backup"
                enabled: !vm.importing
                onClicked: importConfirmation.open()
            }
            ColumnLayout {
                objectName: "importProgress"
                Layout.fillWidth: true
                visible: vm.importing
                spacing: 2
                Label {
                    text: "Lettura del backup… " + vm.importProgress + "%"
                    color: Theme.grey700
                }
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 100
                    value: vm.importProgress
                }
            }
            Button {
                objectName: "esportaBackupButton"
                Layout.fillWidth: true
                text: "Esporta Backup"
                onClicked: exportConfirmation.open()
            }
            Button {
                objectName: "riepilogoAnnualeButton"
                Layout.fillWidth: true
                text: "Visualizza riepilogo annuale"
                onClicked: summaryLoader.active = true
            }
            Label {
                objectName: "cumulativeLabel"
                Layout.fillWidth: true
                Layout.topMargin: 12
                horizontalAlignment: Text.AlignHCenter
                text: "Corrispettivo cumulativo: €" + Number(vm.cumulativeTotal).toFixed(2)
                font.bold: true
                font.pixelSize: 17
            }
        }
    }

    component Confirmation: Dialog {
        id: confirmation
        property string text
        signal confirmed
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, root.width - 32)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: Theme.white
            radius: 6
        }
        contentItem: Label {
            text: confirmation.text
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: confirmation.objectName + "Cancel"
                text: "Annulla"
                flat: true
                onClicked: confirmation.close()
            }
            Button {
                objectName: confirmation.objectName + "Confirm"
                text: "Conferma"
                flat: true
                onClicked: {
                    confirmation.close()
                    confirmation.confirmed()
                }
            }
        }
    }

    Confirmation {
        id: exportConfirmation
        objectName: "exportConfirmation"
        title: "Conferma Esportazione"
        text: "Vuoi esportare i dati correnti come backup?"
        onConfirmed: vm.exportSmartSharedPreferences()
    }
    Confirmation {
        id: importConfirmation
        objectName: "importConfirmation"
        title: "Conferma Importazione"
        text: "Sei sicuro di voler importare il backup?"
        onConfirmed: vm.importSmartSharedPreferences()
    }

    Dialog {
        id: importedDialog
        objectName: "importedDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Backup importato"
        width: Math.min(420, root.width - 32)
        background: Rectangle {
            color: Theme.white
            radius: 6
        }
        // The catalogue in memory takes the imported data at once.
        contentItem: Label {
            objectName: "importedText"
            text: "Il catalogo del backup è già in uso: articoli, prezzi, IVA, codici a barre e giacenze."
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "importedOkButton"
                text: "OK"
                flat: true
                onClicked: importedDialog.close()
            }
        }
    }

    Loader {
        id: summaryLoader
        objectName: "summaryLoader"
        active: false
        sourceComponent: DailySummaryDialog {
            onClosed: summaryLoader.active = false
            Component.onCompleted: open()
        }
    }

    Snackbar {
        id: bar
        objectName: "datiAziendaMessageBar"
    }
}
