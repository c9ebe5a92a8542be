pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Select Client": the clients of the registry, narrowed by the search text
// (name, e-mail, phone or tax code, ignoring case). The search runs in the
// model, a slice at a time, so a large registry never holds the screen. A
// row answers with its client; "Cancel" and dismissing answer with none.
// Every opening through ask() gets exactly one answer: answered(), or
// answeredNew() for the client "Nuovo cliente" has just stored.
Dialog {
    id: root
    objectName: "clientPickerDialog"

    signal answered(int index)
    signal answeredNew()

    property bool asking: false
    property int chosenIndex: -1
    property bool newChosen: false
    readonly property alias cancelButton: cancel
    readonly property alias newClientDialog: newClient
    readonly property var clients: SaleCounter.clientModel

    function ask() {
        chosenIndex = -1
        newChosen = false
        search.text = ""
        root.clients.query = ""
        asking = true
        open()
    }

    function choose(index) {
        if (!asking || chosenIndex >= 0 || newChosen)
            return
        chosenIndex = index
        close()
    }

    function chooseNew() {
        if (!asking || chosenIndex >= 0 || newChosen)
            return
        newChosen = true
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
        if (newChosen)
            answeredNew()
        else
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
            onTextChanged: root.clients.query = text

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
            model: root.asking ? root.clients : null
            visible: count > 0
            delegate: ItemDelegate {
                id: row
                required property int sourceIndex
                required property string name
                required property string email
                objectName: "clientRow" + sourceIndex
                width: ListView.view.width
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        text: row.name
                        font.pixelSize: 18
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        text: row.email
                        color: Theme.grey600
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                onClicked: root.choose(sourceIndex)
            }
        }

        Label {
            objectName: "noClientsLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: list.count === 0 && !root.clients.searching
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
            if (SaleCounter.addPickerClient(form))
                root.chooseNew()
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
