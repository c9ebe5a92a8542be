pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Add Client" / "Edit Client": the thirteen client fields in a scrolling
// column. It answers submitted(key, form) with the texts as typed; the key is
// the record's store key when editing, undefined when adding.
Dialog {
    id: root
    objectName: "clientFormDialog"

    // Form field names (in display order) from the view-model.
    property var fieldNames: []
    property var key: undefined
    property string confirmText: "Add"
    readonly property var labels: ["Name", "Email", "Phone", "Codice Destinatario", "PEC Destinatario",
        "Partita IVA", "Denominazione", "Codice Fiscale", "Indirizzo", "CAP", "Comune", "Provincia", "Nazione"]

    signal submitted(var key, var form)

    // Opens with the given form (field name -> text).
    function openWith(dialogTitle, buttonText, recordKey, form) {
        title = dialogTitle
        confirmText = buttonText
        key = recordKey
        for (let i = 0; i < fields.count; ++i)
            fields.itemAt(i).text = form[root.fieldNames[i]] || ""
        open()
    }

    function fieldText(index) {
        return fields.itemAt(index).text
    }

    function setField(index, text) {
        fields.itemAt(index).text = text
    }

    function confirm() {
        const form = {}
        for (let i = 0; i < fields.count; ++i)
            form[root.fieldNames[i]] = fields.itemAt(i).text
        close()
        submitted(key, form)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: parent ? Math.min(parent.width - 32, 560) : 560
    height: parent ? Math.min(parent.height - 32, 720) : 640

    contentItem: ScrollView {
        id: scroller
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 4
            Repeater {
                id: fields
                model: root.labels
                delegate: ColumnLayout {
                    id: entry
                    required property string modelData
                    required property int index
                    property alias text: field.text
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: entry.modelData
                        color: Theme.grey700
                    }
                    TextField {
                        id: field
                        objectName: "clientField" + entry.index
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "clientFormCancel"
            text: "Cancel"
            flat: true
            onClicked: root.close()
        }
        Button {
            objectName: "clientFormConfirm"
            text: root.confirmText
            flat: true
            onClicked: root.confirm()
        }
    }
}
