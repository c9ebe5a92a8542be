pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirenza

// The side panel of receipts on screen: every job sent to the printer while
// the demo runs or "Anteprima stampa" is on, newest on top. It opens by
// itself for a new job and stays out of the way of the screen below (not
// modal); its button in the app bar and its own close button close it.
Drawer {
    id: panel
    objectName: "receiptPanel"

    edge: Qt.RightEdge
    modal: false
    interactive: ReceiptPreviewModel.enabled
    // Beside the screen on a wide window; over the whole of a phone's, where
    // 45 % left its title under its buttons.
    width: !parent ? 440 : parent.width < 600 ? parent.width : Math.min(440, parent.width * 0.45)
    height: parent ? parent.height : 0

    background: Rectangle { color: Theme.grey700 }

    // Built after the first frame: a job printed before that opens it now.
    Component.onCompleted: {
        if (ReceiptPreviewModel.panelOpen)
            open()
    }
    onOpened: ReceiptPreviewModel.panelOpen = true
    onClosed: ReceiptPreviewModel.panelOpen = false
    Connections {
        target: ReceiptPreviewModel
        function onPanelOpenChanged() {
            if (ReceiptPreviewModel.panelOpen)
                panel.open()
            else
                panel.close()
        }
        function onJobAdded() {
            list.positionViewAtBeginning()
            ReceiptPreviewModel.panelOpen = true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                Label {
                    objectName: "receiptPanelTitle"
                    text: "Scontrini stampati"
                    font.pixelSize: 18
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "receiptPanelClear"
                    text: "Svuota"
                    enabled: ReceiptPreviewModel.count > 0
                    onClicked: ReceiptPreviewModel.clear()
                }
                ToolButton {
                    objectName: "receiptPanelClose"
                    text: "\u2715"
                    onClicked: ReceiptPreviewModel.panelOpen = false
                }
            }
        }

        Label {
            objectName: "receiptPanelEmpty"
            visible: ReceiptPreviewModel.count === 0
            Layout.fillWidth: true
            Layout.margins: 24
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.white
            text: "Nessuno scontrino: ciò che si stampa compare qui."
        }

        ListView {
            id: list
            objectName: "receiptPanelList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 20
            topMargin: 16
            bottomMargin: 16
            model: ReceiptPreviewModel
            ScrollBar.vertical: ScrollBar {}
            delegate: ReceiptStrip {
                required property var model
                width: list.width - 24
                x: 12
                bytes: model.bytes
                columns: model.columns
                printedAt: model.printedAt
            }
        }
    }
}
