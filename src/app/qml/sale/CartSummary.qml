import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The cart total and the two checkout buttons.
ColumnLayout {
    id: root
    objectName: "cartSummary"

    property string totalText: "0.00"
    // Checkout is not wired yet: the buttons stay disabled until it is.
    property bool checkoutEnabled: false

    signal receiptRequested
    signal invoiceRequested

    spacing: 4

    Label {
        objectName: "cartTotal"
        Layout.fillWidth: true
        text: "Totale: €" + root.totalText
        font.pixelSize: 20
        font.bold: true
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "receiptButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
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
            focusPolicy: Qt.NoFocus
            text: "Fattura"
            enabled: root.checkoutEnabled
            onClicked: root.invoiceRequested()
        }
    }
}
