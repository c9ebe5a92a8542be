import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Riepilogo Annuale": the closed days of one year, a chart of the monthly
// totals above the months; a closed day opens its summary, which can be
// printed.
Dialog {
    id: root
    objectName: "dailySummaryDialog"

    readonly property alias viewModel: summary

    DailySummaryViewModel {
        id: summary
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: parent ? parent.width - 32 : 800
    height: Math.min(600, parent ? parent.height - 32 : 600)
    padding: 16
    Material.accent: Theme.seed
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: Theme.white
        radius: 12
    }

    function money(value) {
        return "€" + Number(value).toFixed(2)
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            text: "Riepilogo Annuale"
            font.bold: true
            font.pixelSize: 22
        }
        ComboBox {
            objectName: "yearBox"
            Layout.preferredWidth: 200
            model: summary.years.map(y => "Anno " + y)
            currentIndex: summary.years.indexOf(summary.chosenYear)
            onActivated: index => summary.loadDataForYear(summary.years[index])
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.grey300
        }
        ListView {
            id: monthList
            objectName: "monthList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: summary.months
            // The chart scrolls away with the months on a short screen.
            header: MonthlyTotalsChart {
                width: monthList.width
                months: summary.months
            }
            delegate: ColumnLayout {
                id: month
                required property var modelData
                required property int index
                property bool expanded: false
                objectName: "month" + (index + 1)
                width: ListView.view.width
                spacing: 4
                ItemDelegate {
                    Layout.fillWidth: true
                    onClicked: month.expanded = !month.expanded
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: month.modelData.name
                            font.pixelSize: 16
                        }
                        Label {
                            objectName: "monthTotal"
                            text: "Totale: " + root.money(month.modelData.total)
                            font.bold: true
                        }
                        AppIcon {
                            name: month.expanded ? "expandLess" : "expandMore"
                            color: Theme.grey700
                        }
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.bottomMargin: 8
                    visible: month.expanded
                    spacing: 6
                    Repeater {
                        model: month.expanded ? month.modelData.days : []
                        delegate: Rectangle {
                            id: tile
                            required property var modelData
                            objectName: "day_" + modelData.date
                            width: 40
                            height: 40
                            radius: 6
                            color: modelData.closed ? "#e3f2fd" : Theme.grey200
                            border.color: modelData.closed ? Theme.blue : Theme.grey400
                            Label {
                                anchors.centerIn: parent
                                text: tile.modelData.day
                                font.bold: true
                                color: tile.modelData.closed ? Theme.black : Theme.grey600
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: tile.modelData.closed
                                onClicked: dayDialog.show(tile.modelData.date)
                            }
                        }
                    }
                }
            }
        }
        Button {
            objectName: "summaryCloseButton"
            Layout.alignment: Qt.AlignRight
            text: "Chiudi"
            flat: true
            onClicked: root.close()
        }
    }

    Dialog {
        id: dayDialog
        objectName: "dayDialog"
        property string date
        property var details: ({})
        function show(dateText) {
            date = dateText
            details = summary.dayDetails(dateText)
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: details.title || ""
        width: Math.min(420, root.width)
        height: Math.min(implicitHeight, 560)
        background: Rectangle {
            color: Theme.white
            radius: 8
        }
        contentItem: Flickable {
            clip: true
            implicitHeight: dayColumn.implicitHeight
            contentHeight: dayColumn.implicitHeight
            ColumnLayout {
                id: dayColumn
                objectName: "dayColumn"
                width: parent.width
                spacing: 2
                Label {
                    visible: !dayDialog.details.closed
                    text: "Nessun dato disponibile."
                }
                Label {
                    visible: !!dayDialog.details.closed
                    text: "Totale: " + root.money(dayDialog.details.total || 0)
                }
                Label {
                    visible: dayDialog.details.payments !== undefined
                    text: "Pagamenti:"
                    font.bold: true
                }
                Repeater {
                    model: dayDialog.details.payments || []
                    delegate: Label {
                        required property var modelData
                        text: modelData.label + ": " + root.money(modelData.amount)
                    }
                }
                Label {
                    visible: dayDialog.details.vatCodes !== undefined
                    text: "IVA:"
                    font.bold: true
                }
                Repeater {
                    model: dayDialog.details.vatCodes || []
                    delegate: Label {
                        required property var modelData
                        text: "Codice " + modelData.key + "\n  Imponibile: " + root.money(modelData.taxable)
                              + "\n  IVA: " + root.money(modelData.tax) + "\n  Totale: " + root.money(modelData.gross)
                    }
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "dayPrintButton"
                text: "Stampa"
                flat: true
                onClicked: summary.printDay(dayDialog.date)
            }
            Button {
                objectName: "dayCloseButton"
                text: "Chiudi"
                flat: true
                onClicked: dayDialog.close()
            }
        }
    }
}
