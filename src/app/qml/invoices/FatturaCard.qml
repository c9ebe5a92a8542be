pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// One invoice of a search result: the counterpart in bold, number, date and
// amounts. Dragged right it shows the preview colour (blue, receipt icon),
// dragged left the delete colour (red, delete icon); the list decides what
// a completed drag does.
SwipeDelegate {
    id: card

    required property int index
    required property string idFattura
    required property string titolo
    required property string numeroFattura
    required property string dataFattura
    required property string imponibile
    required property string imposta

    // A completed drag, to the right (preview) or to the left (delete).
    signal swiped(bool toTheRight)

    objectName: "fatturaCard"
    width: ListView.view ? ListView.view.width : 0
    padding: 12
    topInset: 2
    bottomInset: 2

    background: Rectangle {
        color: Theme.white
        radius: 4
        border.color: Theme.frameLight
    }

    swipe.left: Rectangle {
        id: previewBackground
        objectName: "previewBackground"
        width: parent.width
        height: parent.height
        color: Theme.blue
        // The swipe makes it and leaves it when the card goes; the card owns it.
        Component.onCompleted: Lifetime.keepWith(previewBackground, card)
        AppIcon {
            name: "receipt"
            size: 32
            color: Theme.white
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    swipe.right: Rectangle {
        id: deleteBackground
        objectName: "deleteBackground"
        width: parent.width
        height: parent.height
        color: Theme.errorRed
        Component.onCompleted: Lifetime.keepWith(deleteBackground, card)
        AppIcon {
            name: "delete"
            size: 32
            color: Theme.white
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    swipe.onCompleted: card.finishSwipe(card.swipe.position > 0)

    // A drag that went all the way (also what the test hook calls).
    function finishSwipe(toTheRight) {
        card.swiped(toTheRight)
    }

    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "fatturaTitolo"
                Layout.fillWidth: true
                text: card.titolo
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "fatturaNumero"
                text: "Numero Fattura: " + card.numeroFattura
            }
            Label {
                objectName: "fatturaData"
                text: "Data: " + card.dataFattura
            }
            Label {
                objectName: "fatturaImponibile"
                text: "Imponibile: " + card.imponibile
            }
            Label {
                objectName: "fatturaImposta"
                text: "Imposta: " + card.imposta
            }
        }
        Label {
            objectName: "fatturaImporto"
            text: "€" + card.imponibile
            font.pixelSize: 16
            font.bold: true
        }
    }
}
