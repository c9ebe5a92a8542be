import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "🧾 Dettaglio Incasso": the ledger's payments (a pie and its legend) and
// VAT split as they were when the dialog opened. From 600 px the two
// sections stand side by side.
Dialog {
    id: root
    objectName: "incassoDetailsDialog"

    // {payments: [{label, amount}], vatCodes: [{key, gross, taxable, tax}],
    //  cashRoundingText}
    property var details: ({ payments: [], vatCodes: [] })

    signal printRequested
    // The VAT cards, in stored order.
    readonly property alias vatCards: vatRepeater

    function show(snapshot) {
        details = snapshot
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    Material.accent: Theme.seed
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(760, parent ? parent.width - 32 : 760)
    height: Math.min(body.implicitHeight + topPadding + bottomPadding, parent ? parent.height - 32 : 600)
    padding: 20

    readonly property bool sideBySide: availableWidth >= 600

    background: Rectangle {
        color: Theme.white
        radius: 16
    }

    function money(value) {
        return "€" + Number(value).toFixed(2)
    }

    contentItem: Flickable {
        clip: true
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "incassoDetailsTitle"
                    Layout.fillWidth: true
                    text: "🧾 Dettaglio Incasso"
                    font.pixelSize: 22
                    font.bold: true
                }
                ToolButton {
                    objectName: "incassoDetailsClose"
                    contentItem: AppIcon { name: "close"; color: Theme.grey800 }
                    onClicked: root.close()
                }
            }

            GridLayout {
                objectName: "incassoSections"
                Layout.fillWidth: true
                columns: root.sideBySide ? 3 : 1
                columnSpacing: 16
                rowSpacing: 16

                // Payments section.
                ColumnLayout {
                    objectName: "paymentsSection"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 1
                    spacing: 6
                    Label {
                        text: "Metodo di Pagamento"
                        font.pixelSize: 17
                        font.bold: true
                    }
                    PaymentsPieChart {
                        Layout.fillWidth: true
                        payments: root.details.payments
                    }
                    // Cash paid beyond the documents' totals (5-cent
                    // rounding): in the drawer, not in the takings.
                    Label {
                        objectName: "cashRoundingText"
                        visible: root.details.cashRoundingText !== undefined
                        text: root.details.cashRoundingText !== undefined ? root.details.cashRoundingText : ""
                        color: Theme.grey800
                    }
                }

                Rectangle {
                    visible: root.sideBySide
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    color: Theme.grey300
                }

                // VAT section.
                ColumnLayout {
                    objectName: "vatSection"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 1
                    spacing: 8
                    Label {
                        text: "Ripartizione IVA"
                        font.pixelSize: 17
                        font.bold: true
                    }
                    Repeater {
                        id: vatRepeater
                        model: root.details.vatCodes
                        delegate: Rectangle {
                            id: card
                            required property var modelData
                            objectName: "vatCard_" + modelData.key
                            Layout.fillWidth: true
                            implicitHeight: cardColumn.implicitHeight + 16
                            radius: 8
                            border.color: Theme.grey300
                            color: Theme.white
                            ColumnLayout {
                                id: cardColumn
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 2
                                Label {
                                    text: card.modelData.key
                                    font.bold: true
                                }
                                Repeater {
                                    model: [
                                        { label: "Imponibile:", value: card.modelData.taxable, name: "taxable" },
                                        { label: "IVA:", value: card.modelData.tax, name: "tax" },
                                        { label: "Totale:", value: card.modelData.gross, name: "gross" }
                                    ]
                                    delegate: RowLayout {
                                        required property var modelData
                                        Layout.fillWidth: true
                                        Label {
                                            Layout.fillWidth: true
                                            text: parent.modelData.label
                                        }
                                        Label {
                                            objectName: "vat_" + parent.modelData.name
                                            text: root.money(parent.modelData.value)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "stampaRiepilogoButton"
                        flat: true
                        text: "Stampa riepilogo"
                        onClicked: root.printRequested()
                    }
                }
            }
        }
    }
}
