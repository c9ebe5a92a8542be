import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "?" on the sale screen: the keys of the till, for a counter run from the
// keyboard and the scanner alone.
Dialog {
    id: root
    objectName: "shortcutsHelp"

    // Key, then what it does.
    readonly property var rows: [
        ["F1", "Scontrino"],
        ["F2", "Fattura"],
        ["F3", "Salva"],
        ["F4", "Scontrini da inviare"],
        ["F5", "Svuota il carrello"],
        ["3 *", "Il prossimo articolo, letto o toccato, tre volte"],
        ["+ / −", "Una unità in più / in meno della riga scelta"],
        ["↑ / ↓", "Sceglie la riga del carrello"],
        ["Canc", "Toglie la riga scelta"],
        ["1 / 2 / 3", "Nel pagamento: Contanti / Elettronico / Ticket"],
        ["Invio", "Conferma"],
        ["Esc", "Chiude la finestra"],
        ["?", "Questo elenco"]
    ]

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 32 : 560)
    modal: true
    focus: true
    title: "Tasti rapidi"
    Material.accent: Theme.seed
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: GridLayout {
        objectName: "shortcutsList"
        columns: 2
        columnSpacing: 24
        rowSpacing: 6
        Repeater {
            model: root.rows.length * 2
            delegate: Label {
                required property int index
                readonly property bool isKey: index % 2 === 0
                objectName: isKey ? "shortcutKey_" + (index / 2) : "shortcutText_" + ((index - 1) / 2)
                text: root.rows[Math.floor(index / 2)][isKey ? 0 : 1]
                font.bold: isKey
                font.family: isKey ? "monospace" : font.family
                font.pixelSize: 16
                Layout.fillWidth: !isKey
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "shortcutsClose"
            text: "Chiudi"
            flat: true
            focusPolicy: Qt.NoFocus
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
