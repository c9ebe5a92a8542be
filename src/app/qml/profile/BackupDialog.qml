import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Lirenza

// "Backup adesso": a backup of the whole shop starts as the dialog opens,
// into the chosen folder, with its progress. The folder can be changed, and
// a backup protected by a passphrase made for a USB stick.
Dialog {
    id: root
    objectName: "backupDialog"

    // Start a backup as soon as the dialog opens.
    property bool startAtOnce: true
    property string outcome: ""
    property bool outcomeIsError: false

    title: "Backup adesso"
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 560, 560)
    background: Rectangle {
        color: Theme.white
        radius: 6
    }

    BackupViewModel {
        id: vm
        onMessage: (text, error) => {
            root.outcome = text
            root.outcomeIsError = error
        }
    }

    onOpened: {
        folderField.text = vm.folder
        if (root.startAtOnce && !vm.running) {
            root.outcome = ""
            vm.backupNow("")
        }
    }

    FolderDialog {
        id: folderDialog
        title: "Cartella dei backup"
        onAccepted: {
            vm.setFolder(selectedFolder.toString())
            folderField.text = vm.folder
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 10

        Label {
            text: "Cartella dei backup (una chiavetta USB, una cartella di rete…)"
            color: Theme.grey700
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: folderField
                objectName: "backupFolderField"
                Layout.fillWidth: true
                enabled: !vm.running
                selectByMouse: true
                onEditingFinished: vm.setFolder(text)
            }
            Button {
                objectName: "backupFolderButton"
                text: "Scegli…"
                enabled: !vm.running
                onClicked: folderDialog.open()
            }
        }

        TextField {
            id: passphraseField
            objectName: "backupPassphraseField"
            Layout.fillWidth: true
            placeholderText: "Passphrase (facoltativa, per un backup protetto)"
            echoMode: TextInput.Password
            enabled: !vm.running
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        }
        Label {
            Layout.fillWidth: true
            visible: passphraseField.text !== ""
            wrapMode: Text.WordWrap
            color: Theme.grey700
            text: "Un backup protetto si apre solo con la sua passphrase: conservala, senza non si può ripristinare."
        }

        ProgressBar {
            objectName: "backupProgress"
            Layout.fillWidth: true
            visible: vm.running
            from: 0
            to: 100
            value: vm.progress
        }
        Label {
            objectName: "backupStepLabel"
            Layout.fillWidth: true
            visible: vm.running
            text: vm.step + " (" + vm.progress + "%)"
        }
        Label {
            objectName: "backupOutcomeLabel"
            Layout.fillWidth: true
            visible: !vm.running && root.outcome !== ""
            text: root.outcome
            wrapMode: Text.Wrap
            color: root.outcomeIsError ? Theme.errorRed : Theme.greenDark
            font.bold: true
        }
        Label {
            objectName: "backupLastLabel"
            Layout.fillWidth: true
            visible: !vm.running && root.outcome === ""
            text: vm.failure !== "" ? "Ultimo backup non riuscito: " + vm.failure : vm.lastSuccessText
            wrapMode: Text.WordWrap
            color: vm.failure !== "" ? Theme.errorRed : Theme.grey700
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "backupStartButton"
            text: passphraseField.text !== "" ? "Backup protetto" : "Avvia backup"
            enabled: !vm.running
            flat: true
            onClicked: {
                root.outcome = ""
                vm.setFolder(folderField.text)
                vm.backupNow(passphraseField.text)
                passphraseField.text = ""
            }
        }
        Button {
            objectName: "backupCloseButton"
            text: "Chiudi"
            flat: true
            onClicked: root.close()
        }
    }
}
