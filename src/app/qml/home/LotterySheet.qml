import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The lottery sheet: a bottom drawer with one tile. Tapping the tile closes
// it with "lotteria"; any other way of closing it gives no result.
Drawer {
    id: root
    objectName: "lotterySheet"

    property string lotteryCode
    signal finished(string result)

    property string result
    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 400
    height: Math.min(tileColumn.implicitHeight + 48, parent ? parent.height * 0.8 : 400)

    background: Rectangle {
        color: Theme.white
        radius: 12
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: Theme.white
        }
    }

    onAboutToShow: result = ""
    onClosed: finished(result)

    // Three columns with a 16 px margin; the one tile takes the first.
    Item {
        anchors.fill: parent
        anchors.margins: 16

        Column {
            id: tileColumn
            width: (parent.width - 2 * 16) / 3
            spacing: 6

            Rectangle {
                id: tile
                objectName: "lotteryTile"
                width: parent.width
                height: Math.min(width, 220)
                radius: 8
                color: Theme.white
                border.width: 3
                border.color: root.lotteryCode !== "" ? Theme.codeGreen : Theme.transparent

                Image {
                    anchors.fill: parent
                    anchors.margins: 3
                    source: "qrc:/Lirenza/assets/download.jpg"
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        root.result = "lotteria"
                        root.close()
                    }
                }
            }
            Label {
                objectName: "lotterySheetCode"
                visible: root.lotteryCode !== ""
                width: parent.width
                text: root.lotteryCode
                color: Theme.black
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
