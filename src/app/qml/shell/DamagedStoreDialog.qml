import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Shown before the main window when the preference file cannot be read: a
// copy has been kept, and Lirenza starts with new preferences only when told.
ApplicationWindow {
    id: notice
    objectName: "damagedStoreDialog"
    width: 560
    height: 340
    visible: true
    flags: Qt.Dialog
    title: "Lirenza"

    required property string copyPath
    // true: start with new, empty preferences; false: quit, touching nothing.
    signal answered(bool startAfresh)
    property bool done: false

    function answer(startAfresh) {
        if (done)
            return
        done = true
        answered(startAfresh)
    }
    onClosing: answer(false)

    Material.theme: Material.Light
    Material.primary: Material.Red
    Material.accent: Material.Red

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: "Le preferenze di Lirenza sono danneggiate."
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "damagedStoreText"
            Layout.fillWidth: true
            text: "Il file delle preferenze (incassi, scontrini in coda, catalogo, impostazioni) non è leggibile. "
                  + "Una copia è stata salvata in:\n" + notice.copyPath
                  + "\n\nConservala e inviala all'assistenza: può servire a recuperare i dati.\n"
                  + "Puoi avviare Lirenza con preferenze nuove e vuote (le credenziali salvate restano), "
                  + "oppure uscire senza modificare nulla."
            wrapMode: Text.WrapAnywhere
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "damagedStoreQuit"
                text: "Esci"
                flat: true
                onClicked: notice.answer(false)
            }
            Button {
                objectName: "damagedStoreStart"
                text: "Avvia con preferenze nuove"
                highlighted: true
                onClicked: notice.answer(true)
            }
        }
    }
}
