import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The cart total and the two checkout buttons; in a compact arrangement they
// share one row.
GridLayout {
    id: root
    objectName: "cartSummary"

    property string totalText: "0.00"
    property bool compact: false
    // Off while a checkout or the queue is being sent.
    property bool checkoutEnabled: true

    signal receiptRequested
    signal invoiceRequested

    columns: compact ? 3 : 2
    rowSpacing: 4
    columnSpacing: 8

    Label {
        objectName: "cartTotal"
        Layout.columnSpan: root.compact ? 1 : 2
        Layout.fillWidth: !root.compact
        text: "Totale: €" + root.totalText
        font.pixelSize: 20
        font.bold: true
    }
    Button {
        objectName: "receiptButton"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumWidth: 100
        focusPolicy: Qt.NoFocus
        text: "Scontrino"
        highlighted: true
        enabled: root.checkoutEnabled
        onClicked: root.receiptRequested()
    }
    Button {
        objectName: "invoiceButton"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumWidth: 100
        focusPolicy: Qt.NoFocus
        text: "Fattura"
        enabled: root.checkoutEnabled
        onClicked: root.invoiceRequested()
    }
}
