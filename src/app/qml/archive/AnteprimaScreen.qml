pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Anteprima Documento": an archived document as a paper-like summary, with
// its reprint and its PDF. Pushed by the receipt list; the back arrow pops it.
Page {
    id: root
    objectName: "anteprimaScreen"

    // The search result: {idtrx, numeroProgressivo, data, tipoOperazione,
    // annulli, ammontareComplessivo}.
    property var receipt: ({})
    // The document fetched from the portal, as JSON text.
    property string documentJson
    property string companyName

    readonly property alias viewModel: vm

    AnteprimaViewModel {
        id: vm
        receipt: root.receipt
        documentJson: root.documentJson
        companyName: root.companyName
        onPdfNotOpened: path => pdfDialog.openFor(path)
        onMessage: (text, error) => bar.show(text, error ? "red" : "", error ? 5000 : 4000)
    }

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "anteprimaBackButton"
                contentItem: AppIcon { name: "back"; color: Theme.white }
                onClicked: root.StackView.view.pop()
            }
            Label {
                objectName: "anteprimaTitleBar"
                Layout.fillWidth: true
                text: "Anteprima Documento"
                color: Theme.white
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "anteprimaPrintButton"
                contentItem: AppIcon { name: "printer"; color: Theme.white }
                onClicked: vm.print()
            }
            ToolButton {
                objectName: "anteprimaPdfButton"
                contentItem: AppIcon { name: "pdf"; color: Theme.white }
                onClicked: vm.createPdf()
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        implicitHeight: 1
        color: Theme.grey400
    }
    component PaperText: Label {
        Layout.fillWidth: true
        color: Theme.black
        wrapMode: Text.Wrap
    }
    component CentredText: PaperText {
        horizontalAlignment: Text.AlignHCenter
    }
    component RightText: PaperText {
        horizontalAlignment: Text.AlignRight
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: paper.height + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: paper
            objectName: "anteprimaPaper"
            width: 400
            height: rows.implicitHeight + 32
            x: Math.max(0, (flick.width - width) / 2)
            y: 16
            color: Theme.white
            border.color: Theme.black
            border.width: 1
            radius: 8

            ColumnLayout {
                id: rows
                anchors.fill: parent
                anchors.margins: 16
                spacing: 4

                CentredText {
                    objectName: "anteprimaCompany"
                    text: vm.companyName
                    font.bold: true
                    font.pixelSize: 20
                }
                CentredText {
                    objectName: "anteprimaHeading"
                    text: "STAMPA di RIEPILOGO"
                    font.bold: true
                }
                CentredText {
                    objectName: "anteprimaKind"
                    text: vm.kindText
                }
                Divider {}
                PaperText {
                    objectName: "anteprimaDate"
                    text: vm.dateText
                }
                PaperText {
                    objectName: "anteprimaNumber"
                    text: vm.numberText
                }
                Divider {}
                PaperText {
                    objectName: "anteprimaLinesHeading"
                    visible: vm.lines.length > 0
                    text: "Dettagli acquisto:"
                    font.bold: true
                }
                Repeater {
                    model: vm.lines
                    delegate: RowLayout {
                        id: line
                        required property var modelData
                        required property int index
                        objectName: "anteprimaLine" + index
                        Layout.fillWidth: true
                        PaperText {
                            objectName: "anteprimaLineDescription"
                            text: line.modelData.description
                        }
                        Label {
                            objectName: "anteprimaLineAmount"
                            color: Theme.black
                            text: line.modelData.amount
                        }
                    }
                }
                Divider {}
                RightText {
                    objectName: "anteprimaTotal"
                    text: vm.totalText
                    font.bold: true
                    font.pixelSize: 16
                }
                RightText {
                    objectName: "anteprimaVat"
                    visible: vm.vatText !== ""
                    text: vm.vatText
                    font.pixelSize: 14
                }
                RowLayout {
                    objectName: "anteprimaRoundingRow"
                    Layout.fillWidth: true
                    visible: vm.roundingText !== ""
                    PaperText {
                        objectName: "anteprimaRoundingLabel"
                        text: "Arr. DL N50-17 D"
                        font.italic: true
                        font.pixelSize: 12
                        color: Theme.grey600
                    }
                    Label {
                        objectName: "anteprimaRounding"
                        color: Theme.black
                        text: vm.roundingText
                        font.pixelSize: 14
                    }
                }
                RightText {
                    objectName: "anteprimaPaid"
                    text: vm.amountPaidText
                    font.bold: true
                    font.pixelSize: 16
                }
                PaperText {
                    objectName: "anteprimaPayment"
                    text: vm.paymentText
                }
                PaperText {
                    objectName: "anteprimaReference"
                    visible: vm.referenceText !== ""
                    text: vm.referenceText
                }
                PaperText {
                    objectName: "anteprimaLottery"
                    visible: vm.lotteryText !== ""
                    text: vm.lotteryText
                }
                Divider {}
                Repeater {
                    model: vm.footer
                    delegate: CentredText {
                        required property string modelData
                        required property int index
                        objectName: "anteprimaFooter" + index
                        text: modelData
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    // No program opened the PDF: where it is, and a copy where the user wants.
    Dialog {
        id: pdfDialog
        objectName: "pdfNotOpenedDialog"
        property string path
        function openFor(filePath) {
            path = filePath
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(520, root.width - 32)
        title: "PDF non aperto"
        contentItem: ColumnLayout {
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: "Nessun programma ha aperto il PDF. Il file è in:"
                wrapMode: Text.Wrap
            }
            TextField {
                objectName: "pdfPathField"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: pdfDialog.path
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "pdfSaveAsButton"
                text: "Salva come…"
                flat: true
                onClicked: {
                    pdfDialog.close()
                    targetPath.text = vm.suggestedPdfPath()
                    saveAs.open()
                    targetPath.forceActiveFocus()
                }
            }
            Button {
                objectName: "pdfCloseButton"
                text: "Chiudi"
                flat: true
                onClicked: pdfDialog.close()
            }
        }
    }

    // Where the copy goes, typed or corrected by hand.
    Dialog {
        id: saveAs
        objectName: "pdfSaveAsDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(520, root.width - 32)
        title: "Salva come…"
        contentItem: TextField {
            id: targetPath
            objectName: "pdfSaveAsPath"
            selectByMouse: true
            placeholderText: "Percorso del file PDF"
            onAccepted: saveAs.accept()
        }
        footer: DialogButtonBox {
            Button {
                objectName: "pdfSaveAsCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "pdfSaveAsConfirm"
                text: "Salva"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: vm.savePdfAs(targetPath.text)
    }

    Snackbar {
        id: bar
        objectName: "anteprimaMessageBar"
    }
}
