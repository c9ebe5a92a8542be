import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The home screen's checkout host with the sale tab: the cart's buttons,
// SaleCounter and the dialogs and messages it asks for.
Item {
    id: window
    width: 1280
    height: 800

    Component {
        id: homeComponent
        MyHomePage {
            width: window.width
            height: window.height
        }
    }

    CartModel {
        id: cart
    }

    // The printer screen's state, saving into this engine's sale context.
    Component {
        id: printerSettingsComponent
        PrinterConfigurationViewModel {}
    }

    TestCase {
        id: test
        name: "CheckoutHost"
        when: windowShown

        property var page
        property var menu
        property var host

        function init() {
            TestPreferences.setStringList("unsent_receipts", [])
            TestPreferences.remove("usaRT")
            cart.clear()
            page = createTemporaryObject(homeComponent, window)
            verify(page)
            host = findChild(page, "checkoutHost")
            verify(host)
            mouseClick(findChild(page, "tabVendita"))
            tryVerify(() => findChild(page, "posMenu") !== null)
            menu = findChild(page, "posMenu")
            tryCompare(menu.barcodeField, "activeFocus", true)
            waitForRendering(menu)
        }

        function cleanup() {
            TestPreferences.setStringList("unsent_receipts", [])
            SaleCounter.refresh()
        }

        // The host builds each dialog when it is first asked for.
        function hostDialog(name) {
            tryVerify(() => host[name] !== null, 5000, name)
            return host[name]
        }

        function find(name) {
            tryVerify(() => findChild(menu, name) !== null, 5000, name)
            return findChild(menu, name)
        }

        function scan(code) {
            for (const c of code)
                keyClick(c, Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            // 11111 is on several items: the last one offered is tapped.
            const choice = menu.scanChoice
            tryCompare(choice, "opened", true)
            mouseClick(findChild(choice.contentItem, "scanChoice_" + (choice.names.length - 1)))
            tryCompare(choice, "visible", false)
        }

        function test_salva_data() {
            return [
                {tag: "Elettronico", dismiss: false, queued: ["Elettronico"], cartItems: 0},
                {tag: "dismissed", dismiss: true, queued: [], cartItems: 1}
            ]
        }
        function test_salva(data) {
            scan("11111")
            compare(cart.totalItems, 1)
            mouseClick(find("saveQueueButton"))
            const dialog = hostDialog("paymentDialog")
            tryCompare(dialog, "opened", true)
            // One flow at a time; the queue stays reachable.
            verify(SaleCounter.busy)
            for (const name of ["receiptButton", "invoiceButton", "saveQueueButton"])
                verify(!find(name).enabled, name)
            verify(find("unsentButton").enabled)

            if (data.dismiss)
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(dialog.contentItem, "paymentTilePE"))
            tryCompare(dialog, "visible", false)
            tryCompare(SaleCounter, "busy", false)
            compare(cart.totalItems, data.cartItems)
            compare(TestPreferences.stringList("unsent_receipts").map(t => JSON.parse(t).paymentMethod), data.queued)
            tryCompare(menu.barcodeField, "activeFocus", true)
            verify(find("receiptButton").enabled)

            // "Da inviare" shows the queue.
            mouseClick(find("unsentButton"))
            const unsent = menu.unsentDialog
            tryCompare(unsent, "opened", true)
            if (data.dismiss) {
                verify(findChild(unsent.contentItem, "unsentEmptyText").visible)
            } else {
                tryVerify(() => findChild(unsent.contentItem, "unsentRow_0") !== null)
                const row = findChild(unsent.contentItem, "unsentRow_0")
                compare(findChild(row, "unsentTotal").text, "€5.00")
                compare(findChild(row, "unsentPaymentChoice").displayText, "Elettronico")
                const bar = host.messageBar
                verify(bar.visible)
                compare(findChild(bar, "checkoutMessage").text, "Scontrino salvato localmente")
            }
            keyClick(Qt.Key_Escape)
            tryCompare(unsent, "visible", false)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        // "Apri cassetto" is there once a drawer is saved on the printer
        // screen, and gone when it is set off again. A press sends the
        // drawer's job to the receipt printer; one that cannot go is told.
        function test_openDrawerButton() {
            const button = find("openDrawerButton")
            verify(!button.visible)
            const settings = createTemporaryObject(printerSettingsComponent, test)
            settings.drawerPin = "2"
            settings.save()
            tryCompare(button, "visible", true)
            compare(button.text, "Apri cassetto")

            TestPreferences.setString("printerPort", "Bluetooth")
            mouseClick(button)
            const bar = host.messageBar
            tryCompare(bar, "visible", true)
            verify(bar.error)
            compare(findChild(bar, "checkoutMessage").text,
                    "Cassetto non aperto: Exception: Unsupported printer port: Bluetooth")
            verify(menu.barcodeField.activeFocus)

            settings.drawerPin = "off"
            settings.save()
            tryCompare(button, "visible", false)
            for (const key of ["printerPort", "printer_ip", "printerType", "printQuality", "paperSize",
                               "printerCodeTable", "printPreview", "printerStatusCheck", "cashDrawer",
                               "cashDrawerOnTime", "cashDrawerOffTime"])
                TestPreferences.remove(key)
        }

        function test_messagesLeaveTheFocusAlone() {
            const bar = host.messageBar
            compare(bar.objectName, "checkoutSnackbar")
            SaleCounter.message("Scontrino inviato con successo!", false)
            verify(bar.visible)
            verify(!bar.error)
            compare(findChild(bar, "checkoutMessage").text, "Scontrino inviato con successo!")
            verify(menu.barcodeField.activeFocus)
            SaleCounter.message("Exception: Scontrino non trovato", true)
            verify(bar.error)
            compare(String(bar.color), "#d32f2f")
            compare(findChild(bar, "checkoutMessage").text, "Exception: Scontrino non trovato")
            verify(menu.barcodeField.activeFocus)

            // Messages still show once the sale tab is gone.
            mouseClick(findChild(page, "tabArticoli"))
            tryVerify(() => findChild(page, "posMenu") === null)
            SaleCounter.message("Scontrino inviato!", false)
            verify(bar.visible)
            compare(findChild(bar, "checkoutMessage").text, "Scontrino inviato!")
        }

        // A receipt that did not reach the paper: the red message carries
        // "Ristampa" and stays until it is pressed or closed; pressing it
        // leaves the scanner field its focus. A later message replaces it.
        function test_printFailureOffersTheReprint() {
            const bar = host.messageBar
            const text = "Scontrino certificato, ma la stampante è senza carta: ristamparlo"
            SaleCounter.printFailed(text, "idtrx-1")
            verify(bar.visible)
            verify(bar.error)
            compare(findChild(bar, "checkoutMessage").text, text)
            const action = findChild(bar, "messageBarAction")
            verify(action.visible)
            compare(action.text, "Ristampa")
            verify(menu.barcodeField.activeFocus)
            SaleCounter.message("Scontrino inviato!", false)
            verify(!action.visible)
            SaleCounter.printFailed(text, "idtrx-1")
            verify(action.visible)
            mouseClick(action)
            verify(!bar.visible)
            verify(menu.barcodeField.activeFocus)
            SaleCounter.printFailed(text, "idtrx-2")
            mouseClick(findChild(bar, "messageBarClose"))
            verify(!bar.visible)
        }

        function test_rtPaymentRequestOpensTheDialog() {
            SaleCounter.rtPaymentRequested("edit", 12.5)
            const dialog = hostDialog("rtPaymentDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.kind, "edit")
            compare(dialog.cartTotal, 12.5)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
        }
    }
}
