import QtQuick
import QtQuick.Controls
import Lirenza

// The face of the customer display: the shop's name; while a sale is made
// the last item with its price and the running total in large type; once
// paid what was paid, the change for cash and "Grazie"; idle, the shop's
// name alone. Nothing on it can be touched.
Rectangle {
    id: root
    objectName: "customerDisplay"

    property string shopName: AppState.companyNameNotifier
    readonly property alias model: display
    property alias idleMs: display.idleMs

    color: Theme.grey900

    CustomerDisplayModel {
        id: display
    }

    // Sizes follow the height, so one layout serves a 7" panel and a monitor.
    readonly property real unit: Math.max(8, Math.min(height / 10, width / 14))

    Label {
        id: name
        objectName: "customerShopName"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * root.unit
        y: display.state === "idle" ? (parent.height - height) / 2 : root.unit * 0.6
        text: root.shopName
        color: Theme.white
        font.pixelSize: display.state === "idle" ? root.unit * 1.4 : root.unit * 0.7
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
    }

    Column {
        objectName: "customerSale"
        visible: display.state === "sale"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.unit * 0.5
        width: parent.width - 2 * root.unit
        spacing: root.unit * 0.4

        Label {
            objectName: "customerLastItem"
            width: parent.width
            visible: text !== ""
            text: display.lastItem
            color: Theme.grey300
            font.pixelSize: root.unit * 0.8
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
        Label {
            objectName: "customerLastPrice"
            width: parent.width
            visible: text !== ""
            text: display.lastPrice
            color: Theme.grey300
            font.pixelSize: root.unit * 0.8
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "customerTotalLabel"
            width: parent.width
            text: "Totale"
            color: Theme.white
            font.pixelSize: root.unit * 0.6
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "customerTotal"
            width: parent.width
            text: display.totalText
            color: Theme.white
            font.pixelSize: root.unit * 2.2
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
        }
    }

    Column {
        objectName: "customerPaid"
        visible: display.state === "paid"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.unit * 0.5
        width: parent.width - 2 * root.unit
        spacing: root.unit * 0.3

        Label {
            objectName: "customerPaidText"
            width: parent.width
            text: "Pagato " + display.paidText
            color: Theme.white
            font.pixelSize: root.unit * 1.1
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "customerChange"
            width: parent.width
            visible: display.changeText !== ""
            text: "Resto " + display.changeText
            color: Theme.amber
            font.pixelSize: root.unit * 1.1
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "customerThanks"
            width: parent.width
            text: "Grazie"
            color: Theme.white
            font.pixelSize: root.unit * 1.6
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
