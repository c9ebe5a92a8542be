import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The till run from the keyboard: the sale screen's function keys, the keys
// that act on the cart, the payment dialog's digits, Enter and Esc, and the
// scanner's bursts, which no shortcut may take for a person's keys.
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

    TestCase {
        id: test
        name: "TillKeys"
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
            mouseClick(findChild(page, "tabVendita"))
            tryVerify(() => findChild(page, "posMenu") !== null)
            menu = findChild(page, "posMenu")
            tryCompare(menu.barcodeField, "activeFocus", true)
            waitForRendering(menu)
            // Keys sent one after another at once: a person's, unless a
            // test says otherwise.
            menu.keyGuard.gapMs = 0
        }

        function cleanup() {
            TestPreferences.setStringList("unsent_receipts", [])
            SaleCounter.refresh()
        }

        function cartColumn() {
            return menu.saleView.cartColumn
        }

        function sell(name) {
            verify(menu.saleView.viewModel.tapProduct(name), name)
        }

        function rowTitles() {
            const titles = []
            for (let i = 0; i < cart.rowCount(); ++i)
                titles.push(cart.titleAt(i))
            return titles
        }

        function hostDialog(name) {
            tryVerify(() => host[name] !== null, 5000, name)
            return host[name]
        }

        function queuedLabels() {
            return TestPreferences.stringList("unsent_receipts").map(t => JSON.parse(t).paymentMethod)
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c)
        }

        // A scanner: the code then Enter, with no pause between the keys.
        function burst(code) {
            for (const c of code)
                keyClick(c)
            keyClick(Qt.Key_Return)
        }

        function test_functionKeys_data() {
            return [
                {tag: "F1 Scontrino", key: Qt.Key_F1, dialog: "payment", message: "Nessun metodo di pagamento selezionato"},
                // The invoice goes on to its client whatever the payment answer.
                {tag: "F2 Fattura", key: Qt.Key_F2, dialog: "payment", then: "clientPicker"},
                {tag: "F3 Salva", key: Qt.Key_F3, dialog: "payment"},
                {tag: "F4 queue", key: Qt.Key_F4, dialog: "unsent"},
                {tag: "F5 empty", key: Qt.Key_F5, dialog: "clear"}
            ]
        }
        function test_functionKeys(data) {
            sell("Acqua")
            const dialogs = {
                payment: () => host.paymentDialog,
                clientPicker: () => host.clientPicker,
                unsent: () => menu.unsentDialog,
                clear: () => cartColumn().clearDialog
            }
            keyClick(data.key)
            tryVerify(() => dialogs[data.dialog]() !== null && dialogs[data.dialog]().opened, 5000, data.dialog)
            // While a dialog is open the sale screen's keys are held back.
            keyClick(Qt.Key_F5)
            keyClick(Qt.Key_F4)
            verify(!cartColumn().clearDialog.visible || data.dialog === "clear")
            verify(!menu.unsentDialog.visible || data.dialog === "unsent")
            // Esc closes it, and the cart is as it was.
            keyClick(Qt.Key_Escape)
            tryCompare(dialogs[data.dialog](), "visible", false)
            if (data.then) {
                tryVerify(() => dialogs[data.then]() !== null && dialogs[data.then]().opened, 5000, data.then)
                keyClick(Qt.Key_Escape)
                tryCompare(dialogs[data.then](), "visible", false)
            }
            tryCompare(SaleCounter, "busy", false)
            compare(rowTitles(), ["Acqua - €1.00"])
            compare(queuedLabels(), [])
            if (data.message)
                tryCompare(findChild(host.messageBar, "checkoutMessage"), "text", data.message)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        function test_functionKeysNeedACart() {
            keyClick(Qt.Key_F1)
            keyClick(Qt.Key_F5)
            // F4 has nothing to wait for: once its dialog is open, the keys
            // before it have been handled.
            keyClick(Qt.Key_F4)
            tryCompare(menu.unsentDialog, "opened", true)
            verify(host.paymentDialog === null || !host.paymentDialog.visible)
            verify(!cartColumn().clearDialog.visible)
            verify(!SaleCounter.busy)
            keyClick(Qt.Key_Escape)
            tryCompare(menu.unsentDialog, "visible", false)
        }

        function test_paymentDigits_data() {
            return [
                {tag: "1", key: "1", label: "Contanti"},
                {tag: "2", key: "2", label: "Elettronico"},
                {tag: "3", key: "3", label: "Ticket"}
            ]
        }
        function test_paymentDigits(data) {
            sell("Coca Cola")
            keyClick(Qt.Key_F3)
            const dialog = hostDialog("paymentDialog")
            tryCompare(dialog, "opened", true)
            dialog.keyGuard.gapMs = 0
            keyClick(data.key)
            tryCompare(dialog, "visible", false)
            tryCompare(SaleCounter, "busy", false)
            compare(queuedLabels(), [data.label])
            compare(cart.totalItems, 0)
        }

        function test_clearCartKeys_data() {
            return [
                {tag: "Enter empties", key: Qt.Key_Return, left: []},
                {tag: "keypad Enter empties", key: Qt.Key_Enter, left: []},
                {tag: "Esc keeps", key: Qt.Key_Escape, left: ["Acqua - €1.00", "Torta - €3.00"]}
            ]
        }
        function test_clearCartKeys(data) {
            sell("Acqua")
            sell("Torta")
            keyClick(Qt.Key_F5)
            const dialog = cartColumn().clearDialog
            tryCompare(dialog, "opened", true)
            // The dialog holds the keys, not the scanner field.
            verify(!menu.barcodeField.activeFocus)
            keyClick(data.key)
            tryCompare(dialog, "visible", false)
            compare(rowTitles(), data.left)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        function test_cartLineKeys() {
            sell("Acqua")
            sell("Torta")
            // The unit just added is the one the keys act on.
            compare(cartColumn().selectedRow, 1)
            keyClick("+")
            compare(rowTitles(), ["Acqua - €1.00", "Torta - €3.00", "Torta - €3.00"])
            compare(cartColumn().selectedRow, 2)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(cartColumn().selectedRow, 0)
            keyClick("+")
            keyClick("+")
            compare(rowTitles(), ["Acqua - €1.00", "Acqua - €1.00", "Acqua - €1.00", "Torta - €3.00", "Torta - €3.00"])
            // "−" takes one unit of the selected line and stays on it.
            keyClick("-")
            compare(rowTitles(), ["Acqua - €1.00", "Acqua - €1.00", "Torta - €3.00", "Torta - €3.00"])
            compare(cart.nameAt(cartColumn().selectedRow), "Acqua")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(cart.nameAt(cartColumn().selectedRow), "Torta")
            // Delete takes the whole line away, and saves the cart.
            keyClick(Qt.Key_Delete)
            compare(rowTitles(), ["Acqua - €1.00", "Acqua - €1.00"])
            tryVerify(() => TestPreferences.string("cart_bucket") === "{\"Acqua\":\"[1.0,1.0]\"}", 5000,
                      TestPreferences.string("cart_bucket"))
            keyClick("-")
            keyClick("-")
            compare(cart.totalItems, 0)
            // Nothing selected, nothing to act on.
            keyClick("-")
            keyClick(Qt.Key_Delete)
            compare(cart.totalItems, 0)
            compare(menu.barcodeField.text, "")
        }

        function test_multiplierKey() {
            const display = findChild(menu, "calculatorDisplay")
            // "3*" then a scan: three units; the keypad shows what it asks for.
            typeText("3*")
            compare(menu.barcodeField.text, "")
            compare(display.text, "3×")
            for (const c of "11111")
                keyClick(c, Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            tryCompare(menu.scanChoice, "opened", true)
            verify(menu.scanChoice.pick("Torta"))
            compare(rowTitles(), ["Torta - €3.00", "Torta - €3.00", "Torta - €3.00"])
            compare(display.text, "0")
            // Then a tile: two units; the next tile one again.
            typeText("2*")
            menu.saleView.tapProduct("Acqua")
            menu.saleView.tapProduct("Acqua")
            compare(cart.totalItems, 6)
            // Digits that are no number of units are dropped with the "*".
            typeText("1234*")
            compare(menu.barcodeField.text, "")
            compare(display.text, "0")
        }

        function test_keysStayTextInTheSearchField() {
            sell("Acqua")
            mouseClick(findChild(menu, "categoryChip_Cerca"))
            const search = findChild(menu, "searchBar")
            tryVerify(() => search.visible)
            mouseClick(search)
            tryCompare(search, "activeFocus", true)
            typeText("a+-*?")
            keyClick(Qt.Key_Delete)
            compare(search.text, "a+-*?")
            compare(rowTitles(), ["Acqua - €1.00"])
            verify(!menu.shortcutsHelp.visible)
            // A function key types nothing: it still works here.
            keyClick(Qt.Key_F4)
            tryCompare(menu.unsentDialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu.unsentDialog, "visible", false)
        }

        function test_helpKey() {
            keyClick("?")
            const help = menu.shortcutsHelp
            tryCompare(help, "opened", true)
            const texts = []
            for (let i = 0; i < help.rows.length; ++i)
                texts.push(findChild(help.contentItem, "shortcutKey_" + i).text)
            for (const key of ["F1", "F2", "F3", "F4", "F5", "3 *", "+ / −", "Canc", "1 / 2 / 3", "Invio", "Esc", "?"])
                verify(texts.indexOf(key) >= 0, key)
            keyClick(Qt.Key_Escape)
            tryCompare(help, "visible", false)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        // A scanner fires while the payment question or the emptying
        // confirmation is open: its digits pick no payment and its Enter
        // confirms nothing. A person's key then still does.
        function test_scanBurstWhileADialogIsOpen_data() {
            return [
                {tag: "payment, code ending in 1", open: Qt.Key_F3, code: "80123451"},
                {tag: "payment, code of 2s and 3s", open: Qt.Key_F3, code: "23232323"},
                {tag: "clear confirmation", open: Qt.Key_F5, code: "80123452"}
            ]
        }
        function test_scanBurstWhileADialogIsOpen(data) {
            sell("Acqua")
            keyClick(data.open)
            const payment = data.open === Qt.Key_F3
            const dialog = payment ? hostDialog("paymentDialog") : cartColumn().clearDialog
            tryCompare(dialog, "opened", true)
            const guard = payment ? dialog.keyGuard : cartColumn().clearKeyGuard
            guard.gapMs = 60000 // whatever the machine's load, the burst is one
            burst(data.code)
            verify(!guard.holding)
            verify(dialog.visible)
            verify(SaleCounter.busy === payment)
            compare(rowTitles(), ["Acqua - €1.00"])
            compare(queuedLabels(), [])
            // The person's key, after the scanner's.
            guard.gapMs = 0
            if (payment) {
                keyClick("2")
                tryCompare(dialog, "visible", false)
                tryCompare(SaleCounter, "busy", false)
                compare(queuedLabels(), ["Elettronico"])
            } else {
                keyClick(Qt.Key_Return)
                tryCompare(dialog, "visible", false)
                compare(cart.totalItems, 0)
            }
        }

        // Characters a scanner may send inside a code ("12-34") go into the
        // code: the scan fails as any unknown code does, and no unit is taken.
        function test_scanBurstKeepsItsCharacters() {
            sell("Acqua")
            sell("Acqua")
            menu.keyGuard.gapMs = 60000
            burst("12-34")
            compare(rowTitles(), ["Acqua - €1.00", "Acqua - €1.00"])
            tryCompare(findChild(menu, "snackbarText"), "text", "❌ Codice non riconosciuto")
            compare(menu.barcodeField.text, "")
            verify(!menu.shortcutsHelp.visible)
        }
    }
}
