import QtQuick
import QtQuick.Window
import Lirenza

// The sale tab's page. It owns the barcode map, the hidden field that a
// keyboard-wedge scanner types into and the queue's dialog, and shows the
// sale screen that fits the window: the narrow one below 600 px, the wide
// one from 600 px. Both sell into the same cart through the same services,
// so switching between them mid-sale loses nothing.
Item {
    id: root
    objectName: "posMenu"

    // The home screen's catalogue; without one the page loads the stored one.
    property alias catalogue: menuModel.catalogue
    readonly property alias viewModel: menuModel
    readonly property alias barcodeField: barcodeField
    readonly property alias unsentDialog: unsentDialog
    readonly property alias scanChoice: scanChoice
    // The screen shown now (WindowsPOSView or MobilePOSView).
    readonly property Item saleView: screen.item
    property real windowWidth: Window.width > 0 ? Window.width : width
    property real windowHeight: Window.height > 0 ? Window.height : height
    readonly property bool narrow: windowWidth < 600
    // The narrow screen's tab, kept while the screens are swapped.
    property int narrowTab: 0

    // The narrow screen never gives the field the focus: on a phone that
    // would raise the on-screen keyboard. A scanner still reaches the cart
    // through the burst filter below.
    function focusBarcode() {
        if (!root.narrow)
            barcodeField.forceActiveFocus()
    }

    function goToTotaleTab() {
        if (root.narrow && screen.item)
            screen.item.goToTotaleTab()
    }

    // The queue's dialog keeps the keys while it stays open across the swap.
    onNarrowChanged: {
        if (narrow)
            barcodeField.focus = false
        else if (!unsentDialog.visible)
            focusBarcode()
    }

    PosMenuViewModel {
        id: menuModel
        silent: root.narrow
        // "3×" on the wide keypad (or "3*" typed) multiplies the next scan.
        quantities: !root.narrow && screen.item && screen.item.viewModel && screen.item.viewModel.calculatorController
                    ? screen.item.viewModel.calculatorController : null
        onMessage: (text, error) => snackbar.show(text, error ? "red" : "", root.narrow && error ? 1000 : 0)
        onChoiceRequested: (code, items) => scanChoice.ask(code, items)
    }

    ScanChoiceDialog {
        id: scanChoice
        onPicked: name => menuModel.pickScanned(name)
        // Whatever closed it, a late tap cannot add from an old choice.
        onClosed: {
            menuModel.dropChoice()
            root.focusBarcode()
        }
    }

    Loader {
        id: screen
        objectName: "saleScreen"
        anchors.fill: parent
        sourceComponent: root.narrow ? narrowScreen : wideScreen
    }

    Component {
        id: wideScreen
        WindowsPOSView {
            catalogue: menuModel.catalogue
            windowWidth: root.windowWidth
            windowHeight: root.windowHeight
            onFocusBarcodeRequested: root.focusBarcode()
            onUnsentRequested: unsentDialog.open()
            onMessage: (text, error) => snackbar.show(text, error ? "red" : "")
        }
    }

    Component {
        id: narrowScreen
        MobilePOSView {
            catalogue: menuModel.catalogue
            currentTab: root.narrowTab
            onCurrentTabChanged: root.narrowTab = currentTab
            onUnsentRequested: unsentDialog.open()
            onMessage: (text, error) => snackbar.show(text, error ? "red" : "")
        }
    }

    // Here rather than in a screen, so a resize across 600 px keeps it open
    // (and a walk of the queue in view) while the screens are swapped.
    UnsentReceiptsDialog {
        id: unsentDialog
        compact: root.narrow
        onClosed: root.focusBarcode()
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
        Keys.onPressed: event => root.tillKey(event)
        onAccepted: {
            const code = text
            text = ""
            menuModel.scan(code)
            root.focusBarcode()
        }
    }

    readonly property alias keyGuard: keyGuard
    readonly property alias shortcutsHelp: help

    KeyBurstGuard {
        id: keyGuard
        item: root
    }

    // The till's keys that type a character act only from the scanner's
    // field, which holds the focus whenever no text is being typed; in the
    // search field they stay text. A character that comes within a scanner's
    // burst goes into the code as typed.
    function tillKey(event) {
        const view = screen.item
        const cart = view ? view.cartColumn : null
        if (!cart || keyGuard.inBurst())
            return
        const text = event.text
        if (text === "*") {
            // "3*": the digits typed so far become the units of the next item.
            event.accepted = true
            const units = /^[0-9]{1,3}$/.test(barcodeField.text) ? parseInt(barcodeField.text, 10) : 0
            barcodeField.text = ""
            if (units > 0)
                view.multiplyNext(units)
        } else if (text === "+") {
            event.accepted = true
            cart.changeSelected(1)
        } else if (text === "-") {
            event.accepted = true
            cart.changeSelected(-1)
        } else if (event.key === Qt.Key_Delete) {
            event.accepted = true
            cart.removeSelectedLine()
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            cart.moveSelection(event.key === Qt.Key_Up ? -1 : 1)
        } else if (text === "?") {
            event.accepted = true
            help.open()
        }
    }

    Shortcut {
        sequence: "F4"
        onActivated: unsentDialog.open()
    }

    ShortcutsHelp {
        id: help
        onClosed: root.focusBarcode()
    }

    // A scan typed into the search field (or any field of the screen) still
    // adds its item; on the narrow screen also one that reaches no field.
    ScanBurstFilter {
        scope: root
        ignore: barcodeField
        catchUnfocused: root.narrow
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
