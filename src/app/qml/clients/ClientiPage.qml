pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "I Miei Clienti": the client registry with search, add, edit, delete and
// the two JSON actions. Rows and dialogs carry the record's store key.
Page {
    id: root
    objectName: "clientiPage"

    property StackView stack: StackView.view
    readonly property alias viewModel: clients
    readonly property alias formDialog: formDialog
    readonly property alias deleteDialog: deleteDialog
    readonly property alias jsonDialog: jsonDialog

    ClientiViewModel {
        id: clients
    }

    function addClient() {
        formDialog.openWith("Add Client", "Add", undefined, clients.form(undefined))
    }
    function editClient(key) {
        formDialog.openWith("Edit Client", "Save", key, clients.form(key))
    }
    function deleteClient(key, name) {
        deleteDialog.key = key
        deleteDialog.clientName = name
        deleteDialog.open()
    }
    function exportToJson() {
        jsonText.text = clients.exportJson()
        jsonDialog.open()
    }
    function importFromJson() {
        clients.importSample()
    }

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "clientiBackButton"
                contentItem: AppIcon { name: "back"; color: Theme.white }
                onClicked: if (root.stack) root.stack.pop()
            }
            Label {
                Layout.fillWidth: true
                text: "I Miei Clienti"
                color: Theme.white
                font.pixelSize: 20
                font.bold: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            TextField {
                id: search
                objectName: "clientiSearchField"
                Layout.fillWidth: true
                placeholderText: "Search by Name, Email, Codice Fiscale..."
                leftPadding: 40
                onTextChanged: clients.query = text
                background: Rectangle {
                    radius: 4
                    color: Theme.white
                    border.color: search.activeFocus ? Theme.red : Theme.grey400
                    border.width: search.activeFocus ? 2 : 1
                }
                AppIcon {
                    name: "search"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Button {
                objectName: "addClientButton"
                text: "Add Client"
                onClicked: root.addClient()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Button {
                objectName: "exportJsonButton"
                text: "Export JSON"
                onClicked: root.exportToJson()
            }
            Button {
                objectName: "importJsonButton"
                text: "Import JSON"
                onClicked: root.importFromJson()
            }
        }

        ListView {
            id: list
            objectName: "clientiList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: count > 0
            model: clients.model
            delegate: ItemDelegate {
                id: row
                required property var key
                required property string name
                required property string subtitle
                required property int index
                objectName: "clientiRow" + index
                width: ListView.view.width
                contentItem: RowLayout {
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: row.name
                            font.pixelSize: 18
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: row.subtitle
                            color: Theme.grey600
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                    ToolButton {
                        objectName: "editClientButton" + row.index
                        contentItem: AppIcon { name: "edit" }
                        onClicked: root.editClient(row.key)
                    }
                    ToolButton {
                        objectName: "deleteClientButton" + row.index
                        contentItem: AppIcon { name: "delete"; color: Theme.errorRed }
                        onClicked: root.deleteClient(row.key, row.name)
                    }
                }
            }
        }

        Label {
            objectName: "noClientsLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: list.count === 0 && !clients.model.searching
            text: "No clients found."
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    ClientFormDialog {
        id: formDialog
        fieldNames: clients.fieldNames
        onSubmitted: (key, form) => {
            if (key === undefined)
                clients.addClient(form)
            else
                clients.saveClient(key, form)
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteClientDialog"
        property var key
        property string clientName
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Delete Client"
        Label {
            objectName: "deleteClientText"
            text: "Are you sure you want to delete \"" + deleteDialog.clientName + "\"?"
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteClientCancel"
                text: "Cancel"
                flat: true
                onClicked: deleteDialog.close()
            }
            Button {
                objectName: "deleteClientConfirm"
                text: "Delete"
                flat: true
                onClicked: {
                    deleteDialog.close()
                    clients.deleteClient(deleteDialog.key)
                }
            }
        }
    }

    Dialog {
        id: jsonDialog
        objectName: "exportedJsonDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Exported JSON"
        width: parent ? Math.min(parent.width - 32, 640) : 640
        height: parent ? Math.min(parent.height - 32, 600) : 480
        contentItem: ScrollView {
            clip: true
            TextArea {
                id: jsonText
                objectName: "exportedJsonText"
                readOnly: true
                font.family: "monospace"
                wrapMode: TextEdit.NoWrap
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "exportedJsonClose"
                text: "Close"
                flat: true
                onClicked: jsonDialog.close()
            }
        }
    }
}
