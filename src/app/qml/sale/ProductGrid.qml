import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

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

    delegate: Item {
        id: cell
        required property string name
        required property string priceText
        width: root.cellWidth
        height: root.cellHeight

        AbstractButton {
            id: tile
            objectName: "productTile_" + cell.name
            anchors.fill: parent
            anchors.margins: 4
            focusPolicy: Qt.NoFocus
            background: Rectangle {
                radius: 8
                color: tile.pressed ? "#ffe0e0" : "#fafafa"
                border.color: "#e0e0e0"
            }
            contentItem: Column {
                spacing: 4
                topPadding: 6
                Label {
                    width: parent.width
                    height: 58
                    text: cell.name
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 15
                }
                Label {
                    objectName: "productPrice"
                    width: parent.width
                    text: cell.priceText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 15
                    font.bold: true
                    color: Material.color(Material.Red, Material.Shade700)
                }
            }
            onClicked: root.productTapped(cell.name)
        }
    }
}
