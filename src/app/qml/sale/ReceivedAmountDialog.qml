import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// "Seleziona Importo Ricevuto": the cash the customer hands over, one tile per
// amount. A tile closes the dialog with its amount; a dismissed dialog
// reports nothing.
Dialog {
    id: root
    objectName: "receivedAmountDialog"

    signal amountChosen(int euros)

    readonly property var amounts: [1, 2, 5, 10, 15, 20, 25, 35, 40, 45, 50, 100, 200]

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // Keys go to the dialog (Esc closes it), not to the scanner field.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "Seleziona Importo Ricevuto"
    font.pixelSize: 16
    // Seven tiles a row where the window allows it.
    width: Math.min(7 * 100 + 6 * 12 + leftPadding + rightPadding, parent ? parent.width - 32 : 800)

    background: Rectangle {
        color: Theme.white
        radius: 20
    }

    contentItem: Flickable {
        implicitHeight: Math.min(grid.height, root.parent ? root.parent.height * 0.6 : grid.height)
        contentHeight: grid.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Flow {
            id: grid
            width: parent.width
            spacing: 12

            Repeater {
                model: root.amounts
                delegate: AbstractButton {
                    id: tile
                    required property int modelData
                    objectName: "receivedAmountTile_" + modelData
                    width: 100
                    height: 100
                    focusPolicy: Qt.NoFocus
                    text: "€" + modelData
                    onClicked: {
                        root.close()
                        root.amountChosen(modelData)
                    }
                    background: Rectangle {
                        radius: 12
                        color: tile.down ? Qt.darker(Theme.green, 1.2)
                                         : Theme.green
                    }
                    contentItem: Label {
                        text: tile.text
                        color: Theme.white
                        font.pixelSize: 24
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
