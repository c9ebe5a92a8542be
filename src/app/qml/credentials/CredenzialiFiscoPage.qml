import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The owner's tax-portal credentials, kept in the secure store. Pushed on a
// StackView from the profile menu; the back arrow pops it (or emits closed()
// when the page stands alone).
Page {
    id: page
    objectName: "credenzialiFiscoPage"

    signal closed()

    function goBack() {
        page.closed()
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    CredenzialiFiscoViewModel {
        id: vm
        // Loading and clearing put the model's texts into the fields.
        onFieldsReset: {
            codiceFiscaleField.text = vm.codiceFiscale
            passwordField.text = vm.password
            codicePinField.text = vm.codicePin
            utenza1Field.text = vm.utenza1
            utenza2Field.text = vm.utenza2
        }
        onMessage: (text) => messageBar.show(text)
    }

    property alias viewModel: vm

    Component.onCompleted: vm.loadStoredCredentials()

    header: ToolBar {
        Material.background: Theme.seed
        Material.foreground: Theme.white
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                text: "\u2190"
                font.pixelSize: 22
                onClicked: page.goBack()
            }
            Label {
                objectName: "pageTitle"
                text: "Credenziali Fisco"
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 12

            Item { Layout.preferredHeight: 8 }

            // The portal's passwords last 90 days: from day 80 the page says so.
            Pane {
                objectName: "credentialReminder"
                visible: vm.reminder !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Material.background: Theme.redPale
                Material.elevation: 1
                Label {
                    objectName: "credentialReminderText"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    text: vm.reminder
                    wrapMode: Text.WordWrap
                    color: Theme.redPressed
                }
            }

            CredentialField {
                id: codiceFiscaleField
                objectName: "codiceFiscaleField"
                // Until the stored values are in, typing would be overwritten by them.
                enabled: vm.loaded
                label: "Codice Fiscale"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onTextEdited: vm.codiceFiscale = text
            }
            CredentialField {
                id: passwordField
                objectName: "passwordField"
                enabled: vm.loaded
                label: "Password"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onTextEdited: vm.password = text
            }
            CredentialField {
                id: codicePinField
                objectName: "codicePinField"
                enabled: vm.loaded
                label: "Codice PIN"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onTextEdited: vm.codicePin = text
            }
            CredentialField {
                id: utenza1Field
                objectName: "utenza1Field"
                enabled: vm.loaded
                label: "Utenza 1"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onTextEdited: vm.utenza1 = text
            }
            CredentialField {
                id: utenza2Field
                objectName: "utenza2Field"
                enabled: vm.loaded
                label: "Utenza 2"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onTextEdited: vm.utenza2 = text
            }

            Button {
                objectName: "saveButton"
                enabled: vm.loaded
                text: "Salva Credenziali"
                highlighted: true
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onClicked: vm.storeCredentials()
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Button {
                    objectName: "accediButton"
                    text: "Accedi Agenzia Entrate"
                    flat: true
                    enabled: !vm.busy
                    onClicked: vm.openAgenziaEntrate()
                }
                BusyIndicator {
                    objectName: "loginBusy"
                    running: vm.busy
                    visible: vm.busy
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                }
            }
            Button {
                objectName: "clearButton"
                text: "Cancella Credenziali"
                Material.background: Theme.seed
                Material.foreground: Theme.white
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                // Wiping the credentials stops every sale: ask first.
                onClicked: clearDialog.open()
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    Dialog {
        id: clearDialog
        objectName: "clearCredentialsDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Conferma"
        Label {
            text: "Cancellare le credenziali salvate? Senza credenziali gli scontrini non possono essere inviati."
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, page.width - 96)
        }
        footer: DialogButtonBox {
            Button {
                objectName: "clearCredentialsCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "clearCredentialsConfirm"
                text: "Cancella"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: vm.clearCredentials()
    }

    Snackbar {
        id: messageBar
        labelObjectName: "messageText"
    }
}
