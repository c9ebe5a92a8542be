pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The details of a transmitted invoice: parties, totals and the detail by
// VAT code. A tap outside does not close it; the delete button asks first.
Dialog {
    id: root
    objectName: "fatturaPreview"

    // FattureTrasmesseViewModel.dettaglio() of the invoice shown.
    property var fattura: ({})
    signal deleteConfirmed(string idFattura, string dataFattura, string numeroFattura)

    function show(dettaglio) {
        root.fattura = dettaglio
        root.open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 32 : 520)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : 700)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 16
    background: Rectangle {
        color: Theme.white
        radius: 16
    }

    component InfoRow: RowLayout {
        property alias label: name.text
        property alias value: amount.text
        Layout.fillWidth: true
        Label {
            id: name
            color: Theme.grey600
            font.bold: true
        }
        Item { Layout.fillWidth: true }
        Label {
            id: amount
            horizontalAlignment: Text.AlignRight
        }
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: Theme.grey300
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: content.implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            width: flick.width
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "previewTitolo"
                    Layout.fillWidth: true
                    text: "Fattura " + (root.fattura.numeroFattura || "")
                    font.pixelSize: 22
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                ToolButton {
                    objectName: "previewDelete"
                    contentItem: AppIcon { name: "delete"; color: Theme.errorRed }
                    ToolTip.visible: hovered
                    ToolTip.text: "Elimina fattura"
                    onClicked: confirmation.open()
                }
                ToolButton {
                    objectName: "previewClose"
                    contentItem: AppIcon { name: "close"; color: Theme.grey700 }
                    ToolTip.visible: hovered
                    ToolTip.text: "Chiudi"
                    onClicked: root.close()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Label { text: "Emittente"; color: Theme.grey600 }
                    Label {
                        objectName: "previewEmittente"
                        Layout.fillWidth: true
                        text: root.fattura.emittente || ""
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Label { text: "Cliente"; color: Theme.grey600 }
                    Label {
                        objectName: "previewCliente"
                        Layout.fillWidth: true
                        text: root.fattura.cliente || ""
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                }
            }
            Divider {}
            InfoRow { objectName: "previewData"; label: "Data"; value: root.fattura.data || "" }
            InfoRow { objectName: "previewStato"; label: "Stato"; value: root.fattura.stato || "" }
            InfoRow { objectName: "previewImponibile"; label: "Imponibile totale"; value: root.fattura.imponibile || "" }
            InfoRow { objectName: "previewImposta"; label: "Imposta totale"; value: root.fattura.imposta || "" }
            Divider {}
            Label {
                text: "Dettaglio per codice IVA"
                font.bold: true
                font.pixelSize: 16
            }
            Repeater {
                model: root.fattura.buckets || []
                delegate: Rectangle {
                    id: bucket
                    required property var modelData
                    objectName: "previewBucket"
                    Layout.fillWidth: true
                    implicitHeight: bucketRows.implicitHeight + 16
                    radius: 8
                    color: Theme.grey50
                    border.color: Theme.grey300
                    ColumnLayout {
                        id: bucketRows
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 4
                        Label {
                            objectName: "bucketTitolo"
                            text: bucket.modelData.titolo
                            font.bold: true
                        }
                        Repeater {
                            model: bucket.modelData.righe
                            delegate: RowLayout {
                                id: riga
                                required property var modelData
                                objectName: "bucketRiga"
                                Layout.fillWidth: true
                                Label {
                                    Layout.fillWidth: true
                                    text: riga.modelData.nome
                                    elide: Text.ElideRight
                                }
                                Label { text: riga.modelData.imponibile; horizontalAlignment: Text.AlignRight }
                                Label { text: riga.modelData.imposta; horizontalAlignment: Text.AlignRight }
                                Label {
                                    text: riga.modelData.prezzo
                                    horizontalAlignment: Text.AlignRight
                                    font.bold: true
                                }
                            }
                        }
                        Divider {}
                        InfoRow { label: "Totale imponibile:"; value: bucket.modelData.imponibile }
                        InfoRow { label: "Totale imposta:"; value: bucket.modelData.imposta }
                        InfoRow {
                            objectName: "bucketTotale"
                            label: "Totale:"
                            value: bucket.modelData.totale
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: confirmation
        objectName: "deleteConfirmation"
        width: 380
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Conferma eliminazione"
        contentItem: ColumnLayout {
            Label {
                objectName: "deleteConfirmationText"
                text: "Vuoi davvero eliminare la fattura \"" + (root.fattura.numeroFattura || "") + "\" dalle fatture trasmesse?"
                wrapMode: Text.WordWrap
                // A fixed width: a wrapping text would size the dialog by itself.
                Layout.preferredWidth: 320
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteConfirm"
                text: "Elimina"
                Material.background: Theme.errorRed
                contentItem: Row {
                    spacing: 6
                    AppIcon {
                        name: "delete"
                        size: 18
                        color: Theme.white
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: "Elimina"
                        color: Theme.white
                        font.bold: true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            const f = root.fattura
            if (root.opened) {
                root.close()
                root.deleteConfirmed(f.idFattura, f.data, f.numeroFattura)
            }
        }
    }
}
