pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Più casse": the shop's server this till shares its sales, stock and
// invoice numbers with. The lines printed by prepare-shop-server.sh can be
// pasted at once; the password goes to the keyring, never into a file.
Page {
    id: page
    objectName: "piuCassePage"

    PiuCasseViewModel {
        id: vm
        onMessage: text => messageBar.show(text)
    }
    property alias viewModel: vm

    Component.onCompleted: vm.load()

    component Field: TextField {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        enabled: !vm.busy
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 10

            Item { Layout.preferredHeight: 8 }

            Pane {
                objectName: "syncStatePane"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Material.elevation: 1
                Material.background: vm.state === "connected" ? Theme.white
                                   : vm.state === "off" ? Theme.grey100 : Theme.redPale
                Label {
                    objectName: "syncStateText"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    text: vm.stateText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 16
                }
            }

            Label {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.fillWidth: true
                text: "Incolla qui le righe stampate dallo script di preparazione del server per questa cassa:"
                wrapMode: Text.WordWrap
            }
            TextArea {
                id: pasteArea
                objectName: "pasteArea"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: 110
                enabled: !vm.busy
                placeholderText: "server=…\nporta=…\ndatabase=…"
                wrapMode: TextEdit.NoWrap
                font.family: "monospace"
            }
            Button {
                objectName: "pasteButton"
                Layout.leftMargin: 16
                enabled: !vm.busy && pasteArea.text !== ""
                text: "Compila dai dati incollati"
                onClicked: {
                    if (vm.paste(pasteArea.text))
                        pasteArea.text = ""
                }
            }

            Field {
                objectName: "hostField"
                placeholderText: "Server (nome nel certificato)"
                text: vm.host
                onTextEdited: vm.host = text
            }
            Field {
                objectName: "portField"
                placeholderText: "Porta"
                text: vm.port
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: vm.port = text
            }
            Field {
                objectName: "databaseField"
                placeholderText: "Database del negozio"
                text: vm.database
                onTextEdited: vm.database = text
            }
            Field {
                objectName: "tillField"
                placeholderText: "Nome di questa cassa"
                text: vm.till
                onTextEdited: vm.till = text
            }
            Field {
                objectName: "roleField"
                placeholderText: "Ruolo della cassa"
                text: vm.role
                onTextEdited: vm.role = text
            }
            Field {
                objectName: "serverPasswordField"
                placeholderText: vm.configured ? "Password (salvata: lascia vuoto per tenerla)" : "Password del ruolo"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: vm.password
                onTextEdited: vm.password = text
            }
            Label {
                Layout.leftMargin: 16
                text: "Certificato della CA del server"
                color: Theme.grey700
            }
            TextArea {
                objectName: "certificateArea"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: 110
                enabled: !vm.busy
                placeholderText: "-----BEGIN CERTIFICATE-----"
                text: vm.certificate
                onTextChanged: if (text !== vm.certificate) vm.certificate = text
                wrapMode: TextEdit.NoWrap
                font.family: "monospace"
                font.pixelSize: 11
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                Button {
                    objectName: "saveServerButton"
                    Layout.fillWidth: true
                    highlighted: true
                    enabled: !vm.busy
                    text: "Salva e collega"
                    onClicked: vm.save()
                }
                Button {
                    objectName: "removeServerButton"
                    visible: vm.configured
                    enabled: !vm.busy
                    text: "Rimuovi server"
                    onClicked: vm.removeServer()
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    Snackbar {
        id: messageBar
        objectName: "piuCasseMessageBar"
    }
}
