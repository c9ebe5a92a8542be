import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Fattura inviata!": modal; the invoice flow waits for OK before it opens
// the portal in the browser.
Dialog {
    id: root
    objectName: "invoiceSentDialog"

    signal answered

    property bool asking: false
    readonly property alias okButton: ok
    readonly property alias text: body.text

    function ask() {
        asking = true
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(520, parent ? parent.width - 32 : 520)
    title: "Fattura inviata!"

    onClosed: {
        if (!asking)
            return
        asking = false
        answered()
    }

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    Label {
        id: body
        objectName: "invoiceSentText"
        width: parent.width
        wrapMode: Text.Wrap
        text: "La fattura è stata inviata. Clicca OK per aprire il Cassetto Fiscale."
    }

    footer: DialogButtonBox {
        Button {
            id: ok
            objectName: "invoiceSentOk"
            text: "OK"
            flat: true
            onClicked: root.close()
        }
    }
}
