pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Select Client": the clients of the registry, narrowed by the search text
// (name, e-mail, phone or tax code, in lower case). A row answers with its
// client; "Cancel" and dismissing answer with none. Every opening through
// ask() gets exactly one answer.
Dialog {
    id: root
    objectName: "clientPickerDialog"

    signal answered(int index)

    property bool asking: false
    property int chosenIndex: -1
    property string query: ""
    readonly property alias cancelButton: cancel
    readonly property alias newClientDialog: newClient
    readonly property var rows: asking ? SaleCounter.clientRows(query) : []

    function ask() {
        chosenIndex = -1
        search.text = ""
        query = ""
        asking = true
        open()
    }

    function choose(index) {
        if (!asking || chosenIndex >= 0)
            return
        chosenIndex = index
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? parent.width - 32 : 600
    height: parent ? Math.min(parent.height - 32, 640) : 480
    padding: 24
    topPadding: 8
    title: "Select Client"

    onClosed: {
        if (!asking)
            return
        asking = false
        answered(chosenIndex)
    }

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    contentItem: ColumnLayout {
        spacing: 12

        TextField {
            id: search
            objectName: "clientSearchField"
            Layout.fillWidth: true
            placeholderText: "Search Client"
            leftPadding: 40
            onTextChanged: root.query = text.toLowerCase()

            AppIcon {
                name: "search"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        ListView {
            id: list
            objectName: "clientList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.rows
            visible: count > 0
            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "clientRow" + modelData.index
                width: ListView.view.width
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        text: row.modelData.name
                        font.pixelSize: 18
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        text: row.modelData.email
                        color: Theme.grey
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                onClicked: root.choose(modelData.index)
            }
        }

        Label {
            objectName: "noClientsLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: list.count === 0
            text: "No clients found"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // "Nuovo cliente": the registry's form; the client it makes is stored
    // and is the picker's answer.
    ClientFormDialog {
        id: newClient
        fieldNames: SaleCounter.clientFieldNames()
        onSubmitted: (key, form) => {
            const index = SaleCounter.addPickerClient(form)
            if (index >= 0)
                root.choose(index)
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "clientPickerNew"
            text: "Nuovo cliente"
            flat: true
            onClicked: newClient.openWith("Nuovo cliente", "Add", undefined, {})
        }
        Button {
            id: cancel
            objectName: "clientPickerCancel"
            text: "Cancel"
            flat: true
            onClicked: root.close()
        }
    }
}
