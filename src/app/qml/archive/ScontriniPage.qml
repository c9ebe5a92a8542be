pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Scontrini": the receipts sent to the portal, found by date range or by
// number. The results and the dates outlive the page.
Page {
    id: root
    objectName: "scontriniPage"

    // The window's page stack, where the preview is pushed.
    property StackView navigator
    property url previewUrl: "qrc:/Lirenza/qml/archive/AnteprimaScreen.qml"
    readonly property alias viewModel: archive

    function show(text, error) {
        bar.show(text, error ? "red" : "", 4000)
    }

    ScontriniViewModel {
        id: archive
        onMessage: (text, error) => root.show(text, error)
        onPreviewReady: (receipt, documentJson, companyName) => root.showPreview(receipt, documentJson, companyName)
    }

    function showPreview(receipt, documentJson, companyName) {
        if (!root.navigator)
            return
        root.navigator.push(root.previewUrl, {
            receipt: receipt,
            documentJson: documentJson,
            companyName: companyName
        })
    }

    header: TabBar {
        id: tabs
        objectName: "archiveTabs"
        currentIndex: pages.currentIndex
        // The chosen tab in red, the other in grey.
        Material.accent: Theme.seed
        Material.foreground: Theme.grey600
        TabButton {
            objectName: "tabIntervallo"
            text: "Intervallo"
        }
        TabButton {
            objectName: "tabNumero"
            text: "Numero"
        }
    }

    SwipeView {
        id: pages
        objectName: "archivePages"
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        clip: true

        // By date range.
        Item {
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "startDateButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        flat: true
                        text: archive.startLabel
                        font.pixelSize: 16
                        Material.foreground: Theme.seed
                        onClicked: picker.choose(true)
                    }
                    Button {
                        objectName: "endDateButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        flat: true
                        text: archive.endLabel
                        font.pixelSize: 16
                        Material.foreground: Theme.seed
                        onClicked: picker.choose(false)
                    }
                }
                Button {
                    objectName: "rangeSearchButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Cerca"
                    onClicked: archive.searchReceipts()
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    BusyIndicator {
                        objectName: "rangeProgress"
                        anchors.centerIn: parent
                        visible: archive.rangeBusy
                        running: visible
                        Material.accent: Theme.seed
                    }
                    ReceiptList {
                        objectName: "rangeList"
                        anchors.fill: parent
                        visible: !archive.rangeBusy && archive.rangeModel.count > 0
                        model: archive.rangeModel
                        viewModel: archive
                        onMessage: (text, error) => root.show(text, error)
                    }
                    Label {
                        objectName: "rangeEmpty"
                        anchors.centerIn: parent
                        visible: !archive.rangeBusy && archive.rangeModel.count === 0
                        text: "Nessun scontrino trovato."
                    }
                }
            }
        }

        // By document number.
        Item {
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8

                TextField {
                    id: numberField
                    objectName: "numberField"
                    Layout.fillWidth: true
                    placeholderText: "Numero Documento"
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhPreferNumbers
                    leftPadding: 12
                    background: Rectangle {
                        implicitHeight: 48
                        radius: 4
                        color: Theme.transparent
                        border.width: numberField.activeFocus ? 2 : 1
                        border.color: numberField.activeFocus ? Theme.red : Theme.grey600
                    }
                    onAccepted: archive.searchByNumber(text)
                }
                BusyIndicator {
                    objectName: "numberButtonProgress"
                    Layout.alignment: Qt.AlignHCenter
                    visible: archive.numberBusy
                    running: visible
                    Material.accent: Theme.seed
                }
                Button {
                    objectName: "numberSearchButton"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !archive.numberBusy
                    text: "Cerca"
                    onClicked: archive.searchByNumber(numberField.text)
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    BusyIndicator {
                        objectName: "numberProgress"
                        anchors.centerIn: parent
                        visible: archive.numberBusy
                        running: visible
                        Material.accent: Theme.seed
                    }
                    ReceiptList {
                        objectName: "numberList"
                        anchors.fill: parent
                        visible: !archive.numberBusy && archive.numberModel.count > 0
                        model: archive.numberModel
                        viewModel: archive
                        onMessage: (text, error) => root.show(text, error)
                    }
                    Label {
                        objectName: "numberEmpty"
                        anchors.centerIn: parent
                        visible: !archive.numberBusy && archive.numberModel.count === 0
                        text: "Nessun scontrino trovato."
                    }
                }
            }
        }
    }

    DatePickerDialog {
        id: picker
        property bool forStart: true
        function choose(isStart) {
            picker.forStart = isStart
            picker.openAt(new Date())
        }
        onDateChosen: (year, month, day) => archive.setDate(picker.forStart, year, month, day)
    }

    Snackbar {
        id: bar
    }
}
