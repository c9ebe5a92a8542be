import QtQuick
import QtQuick.Window
import Lirenza

// The sale tab's page. It owns the barcode map and the hidden field that a
// keyboard-wedge scanner types into, and shows the sale screen that fits the
// window. Below 600 px the narrow screen will take over; until it exists the
// wide screen is shown at every width.
Item {
    id: root
    objectName: "posMenu"

    // The home screen's catalogue; without one the page loads the stored one.
    property alias catalogue: menuModel.catalogue
    readonly property alias viewModel: menuModel
    readonly property alias barcodeField: barcodeField
    readonly property alias saleView: wideView
    property real windowWidth: Window.width > 0 ? Window.width : width
    property real windowHeight: Window.height > 0 ? Window.height : height

    function focusBarcode() {
        barcodeField.forceActiveFocus()
    }

    PosMenuViewModel {
        id: menuModel
        onMessage: (text, error) => snackbar.show(text, error ? "red" : "")
    }

    WindowsPOSView {
        id: wideView
        anchors.fill: parent
        catalogue: menuModel.catalogue
        windowWidth: root.windowWidth
        windowHeight: root.windowHeight
        onFocusBarcodeRequested: root.focusBarcode()
        onMessage: (text, error) => snackbar.show(text, error ? "red" : "")
    }

    // Lies outside the card, one pixel wide and never painted; it takes every
    // key the scanner sends. Enter hands the code over and empties it.
    TextInput {
        id: barcodeField
        objectName: "barcodeField"
        x: 0
        y: 0
        width: 1
        height: 1
        opacity: 0
        inputMethodHints: Qt.ImhDigitsOnly
        onAccepted: {
            const code = text
            text = ""
            menuModel.scan(code)
            root.focusBarcode()
        }
    }

    // A scan typed into the search field (or any field of the screen) still
    // adds its item.
    ScanBurstFilter {
        scope: root
        ignore: barcodeField
        onScanned: code => {
            menuModel.scan(code)
            root.focusBarcode()
        }
    }

    Snackbar {
        id: snackbar
        objectName: "saleSnackbar"
        labelObjectName: "snackbarText"
    }

    Connections {
        id: firstFrame
        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            root.focusBarcode()
        }
    }

    Connections {
        target: SaleCounter
        function onFocusBarcodeRequested() {
            root.focusBarcode()
        }
        function onRestored() {
            root.focusBarcode()
        }
    }

    Component.onCompleted: {
        SaleCounter.refresh()
        focusBarcode()
    }
}
