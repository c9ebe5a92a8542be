pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Trasmesse": the invoices sent from this application with their delivery
// state. Pulling the list down asks the portal for the states again; a card
// opens the invoice's details, where it can be deleted.
Item {
    id: root

    readonly property alias viewModel: vm
    signal message(string text, bool error)

    // The state's colour: in progress amber, delivered green, rejected red,
    // anything else grey.
    function getStatoColor(stato) {
        const s = (stato || "").trim().toLowerCase()
        if (s.includes("elabor"))
            return Theme.amber
        if (s.includes("consegn"))
            return Theme.green
        if (s.includes("scart"))
            return Theme.redAccent
        return Theme.grey500
    }

    FattureTrasmesseViewModel {
        id: vm
        onMessage: (text, error) => root.message(text, error)
    }

    BusyIndicator {
        objectName: "trasmesseProgress"
        anchors.centerIn: parent
        visible: vm.loading
        running: visible
        Material.accent: Theme.seed
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        visible: !vm.loading
        spacing: 8

        Label {
            objectName: "trasmesseError"
            Layout.fillWidth: true
            visible: vm.error !== ""
            text: vm.error
            color: Theme.errorRed
            wrapMode: Text.Wrap
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "trasmesseEmpty"
                anchors.centerIn: parent
                visible: vm.model.count === 0 && !vm.refreshing
                text: "Nessuna fattura trasmessa"
            }

            // Above the cards while the states are asked for. Not the list's
            // header: a list cannot build a component of this file's bound
            // scope, and the header failed on every reload.
            BusyIndicator {
                id: refreshing
                objectName: "trasmesseRefreshing"
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                height: vm.refreshing ? 40 : 0
                visible: vm.refreshing
                running: visible
                Material.accent: Theme.seed
            }

            ListView {
                id: list
                objectName: "trasmesseList"
                anchors.fill: parent
                anchors.topMargin: vm.refreshing ? 48 : 0
                clip: true
                spacing: 8
                model: vm.model
                // Pulled far enough past the top: refresh on release.
                readonly property bool pulled: contentY < originY - 80
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: {
                    if (list.pulled && !vm.refreshing)
                        vm.refresh()
                }

                delegate: ItemDelegate {
                    id: card
                    required property int index
                    required property string idFattura
                    required property string titolo
                    required property string numeroFattura
                    required property string dataFattura
                    required property string stato
                    readonly property color statoColor: root.getStatoColor(card.stato)

                    objectName: "trasmessaCard"
                    width: ListView.view.width
                    padding: 12
                    background: Rectangle {
                        objectName: "trasmessaBorder"
                        color: Theme.white
                        radius: 12
                        border.width: 2
                        border.color: card.statoColor
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                objectName: "trasmessaTitolo"
                                Layout.fillWidth: true
                                text: "Fattura " + card.numeroFattura + " - " + card.titolo
                                font.pixelSize: 16
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            RowLayout {
                                spacing: 0
                                Label {
                                    objectName: "trasmessaData"
                                    text: "Data: " + card.dataFattura + "  •  "
                                }
                                Rectangle {
                                    objectName: "trasmessaBadge"
                                    radius: 8
                                    color: Qt.rgba(card.statoColor.r, card.statoColor.g, card.statoColor.b, 0.15)
                                    implicitWidth: badgeText.implicitWidth + 16
                                    implicitHeight: badgeText.implicitHeight + 6
                                    Label {
                                        id: badgeText
                                        objectName: "trasmessaStato"
                                        anchors.centerIn: parent
                                        text: card.stato
                                        font.bold: true
                                        color: card.statoColor
                                    }
                                }
                            }
                        }
                        AppIcon {
                            name: "chevronRight"
                            size: 24
                            color: Theme.grey600
                        }
                    }
                    onClicked: preview.show(vm.dettaglio(card.index))
                }
            }
        }
    }

    FatturaPreview {
        id: preview
        onDeleteConfirmed: (idFattura, dataFattura, numeroFattura) => vm.elimina(idFattura, dataFattura, numeroFattura)
    }
}
