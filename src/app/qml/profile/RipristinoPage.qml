import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Lirenza

// "Ripristina da un backup": the owner picks a backup file, sees its date
// and what it holds, and confirms; the current data is set aside and
// Lirenza starts again on the backup's.
Page {
    id: root
    objectName: "ripristinoPage"

    BackupViewModel {
        id: vm
    }

    FileDialog {
        id: fileDialog
        title: "Backup da ripristinare"
        nameFilters: ["Backup di Lirenza (lirenza-*.zip lirenza-*.zip.enc)", "Tutti i file (*)"]
        onAccepted: fileField.text = vm.localPath(selectedFile.toString())
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 640)
            x: (parent.width - width) / 2
            y: 24
            spacing: 14

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Scegli un backup di Lirenza (lirenza-….zip). Prima del ripristino i dati attuali vengono "
                      + "messi da parte come copie; poi Lirenza si riavvia sui dati del backup. Le credenziali del "
                      + "portale non sono nei backup: andranno inserite di nuovo."
            }
            Label {
                objectName: "restoreRefusalLabel"
                Layout.fillWidth: true
                visible: vm.restoreRefusal !== ""
                text: vm.restoreRefusal
                wrapMode: Text.WordWrap
                color: Theme.errorRed
                font.bold: true
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: fileField
                    objectName: "restoreFileField"
                    Layout.fillWidth: true
                    placeholderText: "File del backup"
                    selectByMouse: true
                    enabled: vm.restoreState !== "reading"
                    onTextEdited: vm.cancelRestore()
                }
                Button {
                    objectName: "restoreFileButton"
                    text: "Scegli file…"
                    enabled: vm.restoreState !== "reading"
                    onClicked: {
                        fileDialog.currentFolder = "file://" + vm.folder
                        fileDialog.open()
                    }
                }
            }
            TextField {
                id: passphraseField
                objectName: "restorePassphraseField"
                Layout.fillWidth: true
                placeholderText: "Passphrase (solo per un backup protetto)"
                echoMode: TextInput.Password
                enabled: vm.restoreState !== "reading"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            }
            Button {
                objectName: "restoreReadButton"
                text: "Leggi backup"
                enabled: vm.available && vm.restoreState !== "reading" && fileField.text !== ""
                onClicked: vm.readBackup(fileField.text, passphraseField.text)
            }
            BusyIndicator {
                visible: vm.restoreState === "reading"
                running: visible
            }
            Label {
                objectName: "restoreErrorLabel"
                Layout.fillWidth: true
                visible: vm.restoreState === "failed"
                text: vm.restoreError
                wrapMode: Text.WordWrap
                color: Theme.errorRed
                font.bold: true
            }
            Frame {
                Layout.fillWidth: true
                visible: vm.restoreState === "ready"
                Label {
                    objectName: "restoreSummaryLabel"
                    width: parent.width
                    text: vm.restoreSummary
                    wrapMode: Text.WordWrap
                    font.pixelSize: 16
                    lineHeight: 1.2
                }
            }
            Button {
                objectName: "restoreButton"
                text: "Ripristina"
                visible: vm.restoreState === "ready"
                enabled: vm.restoreRefusal === ""
                Material.background: Theme.red
                Material.foreground: Theme.white
                onClicked: confirmDialog.open()
            }
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "restoreConfirmDialog"
        title: "Ripristinare il backup?"
        modal: true
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 480)
        background: Rectangle {
            color: Theme.white
            radius: 6
        }
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: "I dati di questa cassa saranno sostituiti da quelli del backup; una copia di quelli attuali resta "
                  + "conservata. Lirenza si riavvierà."
        }
        footer: DialogButtonBox {
            Button {
                objectName: "restoreCancelButton"
                text: "Annulla"
                flat: true
                onClicked: confirmDialog.close()
            }
            Button {
                objectName: "restoreConfirmButton"
                text: "Ripristina"
                flat: true
                onClicked: {
                    confirmDialog.close()
                    vm.restore()
                }
            }
        }
    }
}
