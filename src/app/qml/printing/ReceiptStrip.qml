pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lirenza

// One printed job as a strip of thermal paper, as wide as the strip allows
// up to twice the printer's dots, with the time it was sent above it.
Item {
    id: strip
    objectName: "receiptStrip"

    property alias bytes: paper.bytes
    property alias columns: paper.columns
    property string printedAt
    readonly property alias paper: paper

    // The room the time takes: none without one. Read from the text, not
    // from the label's visibility, which also follows the panel's and made
    // the label's height a binding loop each time the panel opened.
    readonly property real stampHeight: printedAt !== "" || paper.drawerPulses > 0 ? stamp.implicitHeight : 0

    implicitWidth: paper.paperWidth
    implicitHeight: stampHeight + 4 + paper.height

    Row {
        id: stamp
        spacing: 8
        anchors.horizontalCenter: parent.horizontalCenter

        Label {
            objectName: "receiptStamp"
            visible: strip.printedAt !== ""
            text: strip.printedAt
            color: Theme.grey200
            font.pixelSize: 12
        }
        // The job opened the cash drawer (ESC p): nothing of it is on paper.
        Label {
            objectName: "drawerOpenedMark"
            visible: paper.drawerPulses > 0
            text: "cassetto aperto"
            color: Theme.white
            font.pixelSize: 11
            font.bold: true
            leftPadding: 6
            rightPadding: 6
            topPadding: 1
            bottomPadding: 1
            background: Rectangle {
                color: Theme.greenDark
                radius: height / 2
            }
        }
    }

    ReceiptPaper {
        id: paper
        objectName: "receiptPaper"
        y: strip.stampHeight + 4
        width: Math.min(strip.width, paperWidth * 2)
        height: paperWidth > 0 ? width * paperHeight / paperWidth : 0
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
