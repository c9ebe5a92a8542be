import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// A scanned code that several items carry: one tap on the item sold adds it;
// "Annulla" adds nothing.
Dialog {
    id: root
    objectName: "scanChoiceDialog"

    property string code: ""
    property var items: []

    signal picked(string name)

    readonly property list<string> names: items.map(row => row.name)

    function ask(code, items) {
        root.code = code
        root.items = items
        open()
    }

    // Picks an offered item by its name, as a tap on it would (automation).
    function pick(name) {
        if (!root.visible || root.names.indexOf(name) < 0)
            return false
        root.picked(name)
        root.close()
        return true
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    modal: true
    title: "Codice " + root.code
    Material.accent: Theme.seed
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: Column {
        spacing: 4
        Label {
            objectName: "scanChoiceText"
            width: parent.width
            text: "Più articoli hanno questo codice: quale vendere?"
            wrapMode: Text.Wrap
            bottomPadding: 8
        }
        ListView {
            id: list
            objectName: "scanChoiceList"
            width: parent.width
            height: Math.min(contentHeight, (root.parent ? root.parent.height : 600) * 0.5)
            clip: true
            model: root.items
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: "scanChoice_" + index
                width: ListView.view.width
                focusPolicy: Qt.NoFocus
                contentItem: Row {
                    spacing: 8
                    Label {
                        width: parent.width - price.width - 8
                        text: modelData.name
                        font.pixelSize: 16
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    Label {
                        id: price
                        text: modelData.price
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
                onClicked: {
                    root.picked(modelData.name)
                    root.close()
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "scanChoiceCancel"
            text: "Annulla"
            flat: true
            focusPolicy: Qt.NoFocus
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
