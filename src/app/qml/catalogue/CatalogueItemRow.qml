import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// One item of the "Lista" tab: name, price line, stock and the stock buttons.
Rectangle {
    id: root
    objectName: "catalogueItemRow"

    property string name
    property string detail
    property int stock
    // Another item has the same barcode: a scan reaches only one of them.
    property bool duplicateBarcode
    // Called with (item, quantity text, sign); returns true to empty the field.
    property var changeStock

    implicitHeight: Math.max(72, texts.implicitHeight + 20)
    color: Theme.white

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.grey200
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 12
        spacing: 12

        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "itemName"
                Layout.fillWidth: true
                text: root.name
                font.bold: true
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Label {
                objectName: "itemDetail"
                Layout.fillWidth: true
                text: root.detail
                color: Theme.grey700
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "duplicateBarcodeMark"
                visible: root.duplicateBarcode
                text: "Codice a barre doppio: correggerlo in Modifica"
                color: Theme.redPressed
                font.bold: true
            }
        }
        Label {
            objectName: "itemStock"
            text: "Giac: " + root.stock
            font.pixelSize: 15
        }
        TextField {
            id: quantityField
            objectName: "quantityField"
            Layout.preferredWidth: 64
            horizontalAlignment: Text.AlignHCenter
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            font.pixelSize: 15
        }
        StockButton {
            objectName: "stockPlusButton"
            text: "+"
            tint: Theme.greenDark
            onClicked: if (root.changeStock(root.name, quantityField.text, 1)) quantityField.text = ""
        }
        StockButton {
            objectName: "stockMinusButton"
            text: "\u2212"
            tint: Theme.redPressed
            onClicked: if (root.changeStock(root.name, quantityField.text, -1)) quantityField.text = ""
        }
    }

    component StockButton: AbstractButton {
        id: button
        property color tint
        implicitWidth: 44
        implicitHeight: 44
        background: Rectangle {
            radius: width / 2
            color: button.pressed ? Qt.lighter(button.tint, 1.6) : Theme.white
            border.color: button.tint
            border.width: 2
        }
        contentItem: Label {
            text: button.text
            color: button.tint
            font.pixelSize: 22
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
