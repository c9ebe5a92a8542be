pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Anteprima Fattura": a FatturaPA invoice made readable, one body after
// another for a lot. The rows come from the invoice page's preview model;
// the back arrow pops the screen.
Page {
    id: root
    objectName: "anteprimaFatturaScreen"

    property AnteprimaFatturaModel model

    background: Rectangle { color: Theme.grey100 }

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "anteprimaFatturaBack"
                contentItem: AppIcon { name: "back"; color: Theme.white }
                onClicked: root.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: "Anteprima Fattura"
                color: Theme.white
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }

    // The white card with rounded corners; the rows scroll inside it.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 16
        radius: 12
        color: Theme.white
        border.color: Theme.frameLight

        ListView {
            id: rows
            objectName: "anteprimaFatturaRows"
            anchors.fill: parent
            anchors.margins: 16
            clip: true
            model: root.model
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                id: row
                required property string kind
                required property string label
                required property string value
                required property int body

                objectName: "anteprimaRow_" + kind
                width: ListView.view.width
                implicitHeight: kind === "divider" ? 17
                              : kind === "heading" ? rowText.implicitHeight + (body > 0 ? 40 : 8)
                              : Math.max(rowText.implicitHeight, infoValue.implicitHeight) + 6

                // A lot's later bodies start after a gap with a heavier rule.
                Rectangle {
                    visible: row.kind === "heading" && row.body > 0
                    anchors.top: parent.top
                    anchors.topMargin: 12
                    width: parent.width
                    height: 3
                    color: Theme.grey400
                }
                Rectangle {
                    visible: row.kind === "divider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Theme.grey300
                }
                Label {
                    id: rowText
                    objectName: "anteprimaRowText"
                    visible: row.kind !== "divider"
                    anchors.left: parent.left
                    anchors.right: row.kind === "info" ? infoValue.left : parent.right
                    anchors.rightMargin: row.kind === "info" ? 8 : 0
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 3
                    text: row.kind === "info" ? row.label : row.value
                    wrapMode: Text.Wrap
                    color: row.kind === "info" ? Theme.grey600 : Theme.black
                    font.pixelSize: row.kind === "heading" ? 22 : row.kind === "section" ? 16 : 14
                    font.bold: row.kind === "heading" || row.kind === "section" || row.kind === "title"
                    font.italic: row.kind === "footer"
                    horizontalAlignment: row.kind === "heading" || row.kind === "footer" ? Text.AlignHCenter
                                                                                          : Text.AlignLeft
                }
                Label {
                    id: infoValue
                    objectName: "anteprimaRowValue"
                    visible: row.kind === "info"
                    width: visible ? Math.min(implicitWidth, row.width * 0.6) : 0
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 3
                    text: row.kind === "info" ? row.value : ""
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignRight
                    font.bold: true
                }
            }
        }
    }
}
