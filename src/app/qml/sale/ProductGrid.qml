import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// Product tiles, at most 160 px wide and 8 px apart: the name and the price.
GridView {
    id: root
    objectName: "productGrid"

    property var products: null

    signal productTapped(string name)

    readonly property int columns: Math.max(1, Math.ceil((width + 8) / (160 + 8)))
    cellWidth: width / columns
    cellHeight: 108
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: products
    // Tiles are recycled when the filter changes instead of being rebuilt.
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    // Plain items rather than controls: a keystroke in the search can bring a
    // whole screen of new tiles.
    delegate: Rectangle {
        id: tile
        required property string name
        required property string priceText
        objectName: "productTile_" + name
        width: root.cellWidth - 8
        height: root.cellHeight - 8
        radius: 8
        color: tap.pressed ? Theme.redTint : Theme.grey50
        border.color: Theme.grey300

        Text {
            objectName: "productName"
            x: 6
            y: 8
            width: parent.width - 12
            height: 58
            text: tile.name
            // Names are never markup: no rich-text check on every recycle.
            textFormat: Text.PlainText
            // Lines break between words only; a word wider than the tile
            // ("Personalizzato" on a phone) is drawn smaller to fit.
            wrapMode: Text.WordWrap
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 15
            color: Theme.grey900
        }
        Text {
            objectName: "productPrice"
            x: 6
            y: 70
            width: parent.width - 12
            text: tile.priceText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.bold: true
            color: Theme.errorRed
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: root.productTapped(tile.name)
        }
    }
}
