import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// A page whose screen is not part of the application yet.
Page {
    id: root
    objectName: "placeholderPage"
    property string pageTitle

    Column {
        anchors.centerIn: parent
        spacing: 12
        width: Math.min(parent.width - 48, 420)

        Label {
            objectName: "placeholderTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.pageTitle
            font.pixelSize: 26
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Questa sezione sarà disponibile in un prossimo aggiornamento."
            color: Theme.grey700
            wrapMode: Text.Wrap
        }
    }
}
