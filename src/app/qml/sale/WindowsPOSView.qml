import QtQuick
import QtQuick.Controls
import Lirenza

// The wide sale screen: calculator, categories with products, and the cart,
// inside one white card. Above 1000 px the three stand side by side; from 600
// to 1000 px they are stacked and the calculator only serves for discounts.
Item {
    id: root
    objectName: "windowsPOSView"

    property alias catalogue: posModel.catalogue
    readonly property alias viewModel: posModel
    readonly property alias cartModel: cart
    property real windowWidth: width
    property real windowHeight: height
    readonly property bool wide: windowWidth > 1000

    signal focusBarcodeRequested
    signal unsentRequested
    signal message(string text, bool error)

    WindowsPosViewModel {
        id: posModel
        onMessage: (text, error) => root.message(text, error)
    }

    CartModel {
        id: cart
    }

    // The cart column of the arrangement shown (the keys act on its rows).
    readonly property Item cartColumn: arrangement.item ? arrangement.item.cartColumn : null

    // The keyboard's "3*": the keypad asks for three units of the next item,
    // tapped or scanned; only the keypad of the wide arrangement does.
    function multiplyNext(units) {
        posModel.calculatorController.askQuantity(units)
    }

    function tapProduct(name) {
        posModel.tapProduct(name)
        root.focusBarcodeRequested()
    }

    // A light shadow under the card.
    Rectangle {
        anchors.fill: card
        anchors.topMargin: 3
        anchors.leftMargin: 1
        anchors.rightMargin: -1
        anchors.bottomMargin: -3
        radius: card.radius
        color: Theme.scrim
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 8
        radius: 12
        color: Theme.white
        border.color: Theme.frameLight

        Loader {
            id: arrangement
            objectName: "saleArrangement"
            anchors.fill: parent
            anchors.margins: 8
            sourceComponent: root.wide ? wideArrangement : stackedArrangement
        }
    }

    Component {
        id: wideArrangement
        Row {
            id: row
            spacing: 8
            readonly property Item cartColumn: wideCart
            readonly property real rest: width - calculator.width - 2 * spacing

            CalculatorWidget {
                id: calculator
                width: Math.min(root.windowWidth * 0.28, row.width * 0.4)
                height: row.height
                windowWidth: root.windowWidth
                windowHeight: root.windowHeight
                controller: posModel.calculatorController
                vatCode: posModel.freeAmountVatCode
                vatCodes: posModel.vatCodes
                onVatCodeChosen: code => {
                    posModel.freeAmountVatCode = code
                    root.focusBarcodeRequested()
                }
                onValueReported: value => {
                    posModel.customPrice = value
                    root.focusBarcodeRequested()
                }
            }
            ProductsColumn {
                width: row.rest * 5 / 9
                height: row.height
                viewModel: posModel
                onFocusBarcodeRequested: root.focusBarcodeRequested()
                onProductTapped: name => root.tapProduct(name)
            }
            CartColumn {
                id: wideCart
                width: row.rest * 4 / 9
                height: row.height
                cartModel: cart
                onFocusBarcodeRequested: root.focusBarcodeRequested()
                onUnsentRequested: root.unsentRequested()
            }
        }
    }

    Component {
        id: stackedArrangement
        Column {
            id: column
            spacing: 8
            readonly property Item cartColumn: stackedCart
            readonly property real rest: height - 180 - 2 * spacing

            ProductsColumn {
                width: column.width
                height: column.rest * 3 / 5
                viewModel: posModel
                onFocusBarcodeRequested: root.focusBarcodeRequested()
                onProductTapped: name => root.tapProduct(name)
            }
            // No controller and no use for its values: only its discount key acts.
            CalculatorWidget {
                width: column.width
                height: 180
                windowWidth: root.windowWidth
                windowHeight: root.windowHeight
            }
            CartColumn {
                id: stackedCart
                width: column.width
                height: column.rest * 2 / 5
                compact: true
                cartModel: cart
                onFocusBarcodeRequested: root.focusBarcodeRequested()
                onUnsentRequested: root.unsentRequested()
            }
        }
    }
}
