import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The narrow sale screen: the same catalogue and cart as the wide one, over
// two swipeable tabs. "Prodotti" asks for a price where the wide screen uses
// the calculator; "Totale" holds the cart, checkout, "Salva" and the queue.
// Checkout runs in SaleCounter, so a resize that drops this screen never
// cuts a sale in half.
Item {
    id: root
    objectName: "mobilePOSView"

    property QtObject catalogue
    // The two-tab selection: 0 "Prodotti", 1 "Totale". POSMenu keeps it.
    property int currentTab: 0
    readonly property alias viewModel: mobileModel
    readonly property alias productsModel: posModel
    readonly property alias cartModel: cart
    readonly property alias priceDialog: priceDialog
    readonly property alias keypadButton: keypadButton
    // The "Totale" label pulses while items were added to the cart.
    readonly property bool pulsing: pulse.running
    // The chosen page has slid fully in (taps land where they are aimed).
    readonly property bool settled: !pages.contentItem
                                    || Math.abs(pages.contentItem.contentX - pages.currentIndex * pages.contentItem.width) < 1

    signal unsentRequested
    signal message(string text, bool error)

    // The app bar's "Scontrini da inviare".
    function goToTotaleTab() {
        root.currentTab = 1
        root.unsentRequested()
    }

    WindowsPosViewModel {
        id: posModel
        catalogue: root.catalogue
        onMessage: (text, error) => root.message(text, error)
    }

    MobilePosViewModel {
        id: mobileModel
        catalogue: root.catalogue
        onPriceRequested: name => priceDialog.ask(name)
        onMessage: (text, error) => root.message(text, error)
        onTotaleTabRequested: root.goToTotaleTab()
    }

    CartModel {
        id: cart
    }

    TabBar {
        id: tabs
        objectName: "mobileTabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        currentIndex: root.currentTab
        onCurrentIndexChanged: root.currentTab = currentIndex
        Material.accent: Theme.seed

        TabButton {
            objectName: "prodottiTab"
            text: "Prodotti"
            focusPolicy: Qt.NoFocus
            Material.foreground: checked ? Theme.red : Theme.grey600
        }
        TabButton {
            id: totaleTab
            objectName: "totaleTab"
            focusPolicy: Qt.NoFocus
            contentItem: Item {
                implicitWidth: totaleLabel.implicitWidth
                implicitHeight: totaleLabel.implicitHeight

                Label {
                    id: totaleLabel
                    objectName: "totaleTabLabel"
                    anchors.centerIn: parent
                    text: "Totale"
                    font: totaleTab.font
                    color: Theme.red

                    // Not on the chosen tab, where the cart is in view: a label
                    // fading out there read as grey on grey.
                    SequentialAnimation on color {
                        id: pulse
                        running: mobileModel.itemsAdded && !totaleTab.checked
                        loops: Animation.Infinite
                        ColorAnimation {
                            to: Theme.transparent
                            duration: 600
                        }
                        ColorAnimation {
                            to: Theme.red
                            duration: 600
                        }
                        // A stopped pulse leaves the label readable.
                        onRunningChanged: {
                            if (!running)
                                totaleLabel.color = Theme.red
                        }
                    }
                }
                Rectangle {
                    objectName: "cartCountDisc"
                    visible: mobileModel.itemsAdded && mobileModel.totalItems > 0
                    anchors.left: totaleLabel.right
                    anchors.bottom: totaleLabel.top
                    anchors.leftMargin: -4
                    anchors.bottomMargin: -8
                    width: Math.max(20, count.implicitWidth + 8)
                    height: 20
                    radius: 10
                    color: Theme.green

                    Label {
                        id: count
                        objectName: "cartCountDiscText"
                        anchors.centerIn: parent
                        text: mobileModel.totalItems
                        color: Theme.white
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
            }
        }
    }

    SwipeView {
        id: pages
        objectName: "mobilePages"
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: root.currentTab
        onCurrentIndexChanged: root.currentTab = currentIndex
        clip: true

        Item {
            ProductsColumn {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.bottomMargin: keypad.visible ? keypad.height : 0
                viewModel: posModel
                // An amount on the keypad is the price of an item without
                // one, as on the wide screen; otherwise the price is asked.
                onProductTapped: name => {
                    if (posModel.customPrice > 0)
                        posModel.tapProduct(name)
                    else
                        mobileModel.pickProduct(name)
                }
            }

            // The price keypad, behind its button: free amounts and the
            // discount on the whole cart.
            RoundButton {
                id: keypadButton
                objectName: "keypadButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                // The keypad has its own close button.
                visible: !checked
                width: 56
                height: 56
                focusPolicy: Qt.NoFocus
                checkable: true
                Material.background: checked ? Theme.grey600 : Theme.seed
                contentItem: AppIcon {
                    name: "calculator"
                    color: Theme.white
                }
                ToolTip.visible: hovered
                ToolTip.text: keypadButton.checked ? "Chiudi tastierino" : "Tastierino"
                // A closed keypad leaves no amount waiting for the next item.
                onCheckedChanged: {
                    if (!checked)
                        posModel.calculatorController.reset()
                }
            }

            Rectangle {
                id: keypad
                objectName: "mobileKeypad"
                visible: keypadButton.checked
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: Math.min(parent.height * 0.6, 340)
                color: Theme.grey100
                border.color: Theme.frame

                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: closeKeypad.verticalCenter
                    text: "Tastierino"
                    font.bold: true
                    color: Theme.grey700
                }
                ToolButton {
                    id: closeKeypad
                    objectName: "keypadClose"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 40
                    focusPolicy: Qt.NoFocus
                    text: "Chiudi"
                    onClicked: keypadButton.checked = false
                }

                CalculatorWidget {
                    id: calculator
                    anchors.fill: parent
                    anchors.topMargin: closeKeypad.height
                    anchors.margins: 8
                    windowWidth: root.width
                    windowHeight: root.height
                    controller: posModel.calculatorController
                    onValueReported: value => posModel.customPrice = value
                }
            }
        }

        Item {
            CartColumn {
                anchors.fill: parent
                anchors.margins: 8
                cartModel: cart
                narrow: true
                onUnsentRequested: root.unsentRequested()
            }
        }
    }

    PriceDialog {
        id: priceDialog
        onConfirmed: (name, text) => mobileModel.addAtPrice(name, text)
    }
}
