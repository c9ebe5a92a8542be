import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Incassi": the items sold through the RT printer since the last close.
Page {
    id: root
    objectName: "incassiPage"

    readonly property alias viewModel: incassi

    IncassiViewModel {
        id: incassi
        onMessage: (text, error) => bar.show(text, error ? "red" : "", error ? 5000 : 4000)
    }

    BusyIndicator {
        objectName: "incassiProgress"
        anchors.centerIn: parent
        visible: incassi.loading
        running: visible
        Material.accent: Theme.seed
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        visible: !incassi.loading
        spacing: 8

        Label {
            text: "Articoli venduti:"
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            objectName: "incassiEmpty"
            visible: incassi.items.length === 0
            text: "Nessun articolo registrato."
            color: Theme.grey700
        }
        // Keeps the heading and the message at the top while there is no list.
        Item {
            Layout.fillHeight: true
            visible: incassi.items.length === 0
        }
        ListView {
            id: list
            objectName: "incassiList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: incassi.items.length > 0
            clip: true
            model: incassi.items
            // The total keys a short cross-fade of the list.
            property real shownTotal: incassi.total
            onShownTotalChanged: fade.restart()
            SequentialAnimation {
                id: fade
                NumberAnimation { target: list; property: "opacity"; to: 0.0; duration: 250 }
                NumberAnimation { target: list; property: "opacity"; to: 1.0; duration: 250 }
            }
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "incassiRow" + index
                width: ListView.view.width
                contentItem: RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            objectName: "incassiRowName"
                            text: row.modelData.name
                            font.bold: true
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "incassiRowSubtitle"
                            text: "x" + row.modelData.quantity + " @ €" + Number(row.modelData.unitPrice).toFixed(2)
                                  + " — IVA " + row.modelData.vatCode
                            color: Theme.grey700
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        objectName: "incassiRowAmount"
                        text: "€" + Number(row.modelData.amount).toFixed(2)
                        font.bold: true
                    }
                }
            }
        }
    }

    Snackbar {
        id: bar
        objectName: "incassiMessageBar"
    }
}
