import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The cart: one row per unit, the total, checkout and the queue buttons. When
// compact (the stacked arrangement, where the cart gets little height) the
// total, checkout and queue buttons share one row under the list. Checkout
// itself runs in SaleCounter, which outlives this screen.
Item {
    id: root
    objectName: "cartColumn"

    property CartModel cartModel
    property bool compact: false
    // On the narrow screen, whose "Fattura" stops without a payment method.
    property bool narrow: false
    readonly property bool hasUnits: cartModel !== null && !cartModel.empty

    signal focusBarcodeRequested
    signal unsentRequested

    // Runs in this item's context: the row that asked is gone once the unit is.
    function removeUnit(row) {
        cartModel.removeAt(row)
        focusBarcodeRequested()
    }

    // The row the keys act on: the unit just added, else the one picked
    // with a tap or the arrows.
    readonly property int selectedRow: rows.currentIndex
    readonly property alias clearDialog: confirmClear
    readonly property alias clearKeyGuard: clearKeys

    function selectRow(row) {
        rows.currentIndex = Math.max(-1, Math.min(row, rows.count - 1))
    }
    function moveSelection(step) {
        if (rows.count > 0)
            selectRow(rows.currentIndex < 0 ? rows.count - 1 : Math.max(0, rows.currentIndex + step))
    }
    // "+": one more unit like the selected one; "−": one unit less of its
    // line (the line goes with its last unit).
    function changeSelected(step) {
        const row = rows.currentIndex
        if (row < 0 || row >= rows.count)
            return
        if (step > 0) {
            cartModel.addLike(row)
            return
        }
        const name = cartModel.nameAt(row)
        cartModel.removeAt(row)
        const left = cartModel.lastRowOf(name)
        selectRow(left >= 0 ? left : row)
    }
    function removeSelectedLine() {
        const row = rows.currentIndex
        if (row < 0 || row >= rows.count)
            return
        cartModel.removeLineAt(row)
        selectRow(row)
    }
    function askClear() {
        if (root.hasUnits)
            confirmClear.open()
    }

    Connections {
        target: root.cartModel
        function onCartChanged() {
            if (root.cartModel.addedRow >= 0)
                rows.currentIndex = root.cartModel.addedRow
            else if (rows.currentIndex >= rows.count)
                rows.currentIndex = rows.count - 1
        }
    }

    // The till's function keys. A dialog that is open holds them back (the
    // controls block shortcuts behind a modal popup); they type nothing, so
    // they also work while the search field is being typed into.
    Shortcut {
        sequence: "F1"
        enabled: root.hasUnits && !SaleCounter.busy
        onActivated: SaleCounter.checkout(false, root.narrow)
    }
    Shortcut {
        sequence: "F2"
        enabled: root.hasUnits && !SaleCounter.busy
        onActivated: SaleCounter.checkout(true, root.narrow)
    }
    Shortcut {
        sequence: "F3"
        enabled: root.hasUnits && !SaleCounter.busy
        onActivated: SaleCounter.saveToQueue()
    }
    Shortcut {
        sequence: "F5"
        enabled: root.hasUnits
        onActivated: root.askClear()
    }

    Rectangle {
        objectName: "cartBox"
        visible: root.hasUnits
        width: parent.width
        height: root.compact ? parent.height : bottom.y + summary.y + summary.height + 8
        color: Theme.grey100
        border.color: Theme.frame
        radius: 8
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: root.hasUnits ? 8 : 0
        spacing: 4

        Label {
            objectName: "emptyCartText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.hasUnits
            text: "Carrello vuoto"
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        RowLayout {
            Layout.fillWidth: true
            visible: root.hasUnits
            Label {
                objectName: "cartCount"
                Layout.fillWidth: true
                text: "Articoli: " + (root.cartModel ? root.cartModel.totalItems : 0)
                font.pixelSize: 17
                font.bold: true
            }
            Button {
                objectName: "clearCartButton"
                focusPolicy: Qt.NoFocus
                text: "🗑 Svuota"
                Material.background: Theme.seed
                Material.foreground: Theme.white
                onClicked: confirmClear.open()
            }
        }

        ListView {
            id: rows
            objectName: "cartList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.hasUnits
            clip: true
            model: root.cartModel
            boundsBehavior: Flickable.StopAtBounds
            // Rows stop short of the scroll bar, which would cover their
            // delete buttons.
            readonly property real barRoom: bar.size < 1.0 ? bar.width : 0
            ScrollBar.vertical: ScrollBar {
                id: bar
                objectName: "cartScrollBar"
                policy: ScrollBar.AsNeeded
            }
            currentIndex: -1
            highlightMoveDuration: 0
            delegate: CartItem {
                required property int index
                objectName: "cartRow_" + index
                width: rows.width - rows.barRoom
                highlighted: ListView.isCurrentItem
                onClicked: {
                    root.selectRow(index)
                    root.focusBarcodeRequested()
                }
                onRemoveRequested: root.removeUnit(index)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            visible: root.hasUnits
            color: Theme.frame
        }

        GridLayout {
            id: bottom
            Layout.fillWidth: true
            columns: root.compact ? 2 : 1
            columnSpacing: 8
            rowSpacing: 16

            CartSummary {
                id: summary
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                visible: root.hasUnits
                compact: root.compact
                totalText: root.cartModel ? root.cartModel.totalText : "0.00"
                checkoutEnabled: !SaleCounter.busy
                onReceiptRequested: SaleCounter.checkout(false, root.narrow)
                onInvoiceRequested: SaleCounter.checkout(true, root.narrow)
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                spacing: 8
                Button {
                    objectName: "saveQueueButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 100
                    focusPolicy: Qt.NoFocus
                    text: "💾 Salva"
                    enabled: root.hasUnits && !SaleCounter.busy
                    Material.background: Theme.seedTeal
                    Material.foreground: Theme.white
                    onClicked: SaleCounter.saveToQueue()
                }
                Button {
                    objectName: "unsentButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 100
                    focusPolicy: Qt.NoFocus
                    text: "⚠ Da inviare"
                    Material.background: Material.DeepOrange
                    Material.foreground: Theme.white
                    onClicked: root.unsentRequested()
                }
                // Only with a drawer set on the receipt printer; it opens
                // nothing else (a cash sale's receipt opens it by itself).
                Button {
                    objectName: "openDrawerButton"
                    visible: SaleCounter.cashDrawer
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    // Its name whole: the other two give way first.
                    Layout.minimumWidth: implicitWidth
                    focusPolicy: Qt.NoFocus
                    font.capitalization: Font.MixedCase
                    text: "Apri cassetto"
                    Material.background: Theme.greenDark
                    Material.foreground: Theme.white
                    onClicked: SaleCounter.openCashDrawer()
                }
            }
        }
    }

    // While the portal or a printer is being talked to; it floats just above
    // the buttons so that the arrangement keeps its place.
    Rectangle {
        objectName: "checkoutProgressRow"
        visible: SaleCounter.sending
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        y: layout.y + bottom.y - height - 8
        width: progressRow.implicitWidth + 32
        height: 44
        radius: 22
        color: Theme.white
        border.color: Theme.frame

        Row {
            id: progressRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                width: 32
                height: 32
                Material.accent: Theme.seed
                running: SaleCounter.sending
            }
            Label {
                objectName: "checkoutProgress"
                anchors.verticalCenter: parent.verticalCenter
                text: "Invio in corso…"
                font.pixelSize: 16
            }
        }
    }

    Dialog {
        id: confirmClear
        objectName: "clearCartDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Conferma"
        Label {
            text: "Sicuro di voler svuotare il carrello?"
            // Keys go to the dialog: Enter empties the cart, Esc keeps it.
            // The Enter that ends a scanner's code confirms nothing.
            focus: true
            Keys.onReturnPressed: event => root.confirmKey(event)
            Keys.onEnterPressed: event => root.confirmKey(event)
            KeyBurstGuard {
                id: clearKeys
                item: parent
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "clearCartCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "clearCartConfirm"
                text: "Svuota"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        focus: true
        onAccepted: root.cartModel.clear()
        onClosed: root.focusBarcodeRequested()
    }

    function confirmKey(event) {
        event.accepted = true
        if (!clearKeys.endsScan())
            confirmClear.accept()
    }
}
