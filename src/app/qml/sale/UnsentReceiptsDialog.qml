import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Scontrini non inviati": the queue of sales the portal has not certified
// yet. Each row can change its payment method, print its temporary document
// again or go back into the cart; "Invia tutti" sends the whole queue.
// Below them, the certified sales whose printout is missing, each with
// "Ristampa". Compact (the narrow screen): "Invia tutti" under the title and
// each sale a card, its choices on a row of their own.
Dialog {
    id: root
    objectName: "unsentDialog"

    readonly property var toReprint: SaleCounter.toReprint
    readonly property bool empty: SaleCounter.unsentCount === 0 && toReprint.length === 0
    property bool compact: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Material.accent: Theme.seed
    // Keys go to the dialog (Esc closes it), not to the scanner field.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: compact ? (parent ? parent.width * 0.9 : 360) : Math.min(760, parent ? parent.width - 32 : 760)
    padding: compact ? 8 : 24
    topPadding: 8

    onAboutToShow: SaleCounter.refresh()

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    header: GridLayout {
        columns: root.compact ? 2 : 3
        columnSpacing: 12

        Label {
            objectName: "unsentTitle"
            Layout.fillWidth: true
            Layout.leftMargin: root.compact ? 16 : 24
            Layout.topMargin: 20
            Layout.bottomMargin: 8
            text: "Scontrini non inviati"
            font.pixelSize: root.compact ? 20 : 24
            font.bold: true
            elide: Text.ElideRight
        }
        BusyIndicator {
            objectName: "unsentProgress"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.topMargin: 12
            Layout.rightMargin: root.compact ? 16 : 0
            visible: SaleCounter.sending
            running: visible
            Material.accent: Theme.seed
        }
        Button {
            id: sendAll
            objectName: "sendAllButton"
            Layout.columnSpan: root.compact ? 2 : 1
            Layout.leftMargin: root.compact ? 16 : 0
            Layout.rightMargin: 24
            Layout.topMargin: root.compact ? 0 : 12
            // Sending certifies through the portal: not offered with the RT printer.
            visible: !SaleCounter.useRT
            enabled: SaleCounter.unsentCount > 0 && !SaleCounter.busy
            opacity: enabled ? 1 : 0.4
            focusPolicy: Qt.NoFocus
            text: "Invia tutti"
            contentItem: Row {
                spacing: 8
                AppIcon {
                    visible: root.compact
                    anchors.verticalCenter: parent.verticalCenter
                    name: "send"
                    size: 20
                    color: Theme.white
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Invia tutti"
                    font: sendAll.font
                    color: Theme.white
                }
            }
            Material.background: Theme.seedGreen
            Material.foreground: Theme.white
            onClicked: SaleCounter.sendAllReceipts()
        }
    }

    contentItem: Item {
        implicitHeight: root.empty ? emptyText.implicitHeight + 32
                                                   : Math.min(list.contentHeight, (root.parent ? root.parent.height : 800) * 0.6)

        Label {
            id: emptyText
            objectName: "unsentEmptyText"
            anchors.centerIn: parent
            visible: root.empty
            text: "Nessun scontrino da inviare."
            font.pixelSize: 18
            color: Theme.grey700
        }

        // Only the rows in view are made: a queue of thousands opens at
        // once, and a sale sent or added moves its own row and keeps the
        // scroll position where the user left it.
        ListView {
            id: list
            objectName: "unsentList"
            anchors.fill: parent
            visible: !root.empty
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: SaleCounter.unsentModel

            delegate: Rectangle {
                id: row
                required property string total
                required property string timestamp
                required property string paymentMethod
                required property bool toVerify
                required property int index
                objectName: "unsentRow_" + index
                width: ListView.view.width
                height: root.compact ? cells.implicitHeight + 16 : 76
                color: index % 2 === 0 || root.compact ? Theme.white : Theme.grey50
                radius: root.compact ? 12 : 0
                border.color: root.compact ? Theme.frame : Theme.transparent

                // One row; compact, a card with the choices under the sale.
                GridLayout {
                    id: cells
                    anchors.fill: parent
                    anchors.margins: root.compact ? 8 : 0
                    anchors.leftMargin: 8
                    anchors.rightMargin: root.compact ? 8 : 4
                    columns: root.compact ? 3 : 4
                    columnSpacing: 8
                    rowSpacing: 4

                    Column {
                        Layout.fillWidth: true
                        Layout.columnSpan: root.compact ? 3 : 1
                        spacing: 2
                        Label {
                            objectName: "unsentTotal"
                            text: "€" + row.total
                            font.pixelSize: 18
                            font.bold: true
                        }
                        Label {
                            objectName: "unsentTimestamp"
                            text: row.timestamp
                            font.pixelSize: 14
                            color: Theme.grey700
                        }
                        Label {
                            objectName: "unsentState"
                            visible: row.toVerify === true
                            text: "Da verificare sul portale"
                            font.pixelSize: 14
                            font.bold: true
                            color: Theme.orangeDark
                        }
                    }
                    ChoiceBox {
                        objectName: "unsentPaymentChoice"
                        Layout.fillWidth: root.compact
                        Layout.preferredWidth: root.compact ? -1 : 180
                        model: ["Contanti", "Elettronico", "Ticket"]
                        chosen: row.paymentMethod
                        onChose: value => SaleCounter.setUnsentPaymentMethod(row.index, value)
                    }
                    RoundButton {
                        objectName: "unsentPrintButton"
                        flat: true
                        focusPolicy: Qt.NoFocus
                        onClicked: SaleCounter.printUnsent(row.index)
                        contentItem: AppIcon {
                            name: "printer"
                            color: Theme.blueGrey
                        }
                    }
                    RoundButton {
                        objectName: "unsentRestoreButton"
                        flat: true
                        // An entry may be on its way to the portal, or
                        // already on it (to verify): never in the cart.
                        enabled: !SaleCounter.sendingAll && row.toVerify !== true
                        focusPolicy: Qt.NoFocus
                        onClicked: {
                            const index = row.index
                            root.close()
                            SaleCounter.restoreReceipt(index)
                        }
                        contentItem: AppIcon {
                            name: "cart"
                            color: Theme.teal
                        }
                    }
                }
            }

            // The certified sales whose printout is missing, under the queue.
            footer: Column {
                id: rows
                width: ListView.view.width
                Repeater {
                    model: root.toReprint

                    delegate: Rectangle {
                        id: reprintRow
                        required property var modelData
                        required property int index
                        objectName: "reprintRow_" + index
                        width: rows.width
                        height: 64
                        color: Theme.grey50

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 4
                            spacing: 8

                            Label {
                                objectName: "reprintText"
                                Layout.fillWidth: true
                                text: "Certificato e registrato, da ristampare: " + reprintRow.modelData
                                font.pixelSize: 15
                                wrapMode: Text.Wrap
                            }
                            Button {
                                objectName: "reprintButton"
                                enabled: !SaleCounter.busy
                                focusPolicy: Qt.NoFocus
                                text: "Ristampa"
                                onClicked: SaleCounter.reprint(reprintRow.modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        // Clear of the dialog's rounded corners.
        background: null
        Button {
            objectName: "unsentCloseButton"
            text: "Chiudi"
            flat: true
            focusPolicy: Qt.NoFocus
            onClicked: root.close()
        }
    }
}
