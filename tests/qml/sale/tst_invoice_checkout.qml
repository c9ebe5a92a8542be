import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// "Fattura" on the wide sale screen up to the confirmation: the client
// picker over the registry and its search, the confirmation's texts, and
// that cancelling either leaves the cart and sends nothing.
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

    Component {
        id: registryComponent
        ClientiViewModel {}
    }

    TestCase {
        id: test
        name: "InvoiceCheckout"
        when: windowShown

        property var page
        property var menu
        property var host

        function init() {
            TestPreferences.remove("usaRT")
            TestClients.clear()
            cart.clear()
            page = createTemporaryObject(homeComponent, window)
            host = findChild(page, "checkoutHost")
            mouseClick(findChild(page, "tabVendita"))
            tryVerify(() => findChild(page, "posMenu") !== null)
            menu = findChild(page, "posMenu")
            tryCompare(menu.barcodeField, "activeFocus", true)
            waitForRendering(menu)
            for (const c of "11111")
                keyClick(c, Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            // 11111 is on several items: Cheeseburger is tapped.
            tryCompare(menu.scanChoice, "opened", true)
            mouseClick(findChild(menu.scanChoice.contentItem,
                                 "scanChoice_" + menu.scanChoice.names.indexOf("Cheeseburger")))
            tryCompare(menu.scanChoice, "visible", false)
            compare(cart.totalItems, 1)
        }

        function cleanup() {
            TestClients.clear()
        }

        // The host builds each dialog when it is first asked for.
        function hostDialog(name) {
            tryVerify(() => host[name] !== null, 5000, name)
            return host[name]
        }

        // "Fattura", then the payment question, then the picker.
        function openPicker() {
            mouseClick(findChild(menu, "invoiceButton"))
            tryCompare(hostDialog("paymentDialog"), "opened", true)
            mouseClick(findChild(hostDialog("paymentDialog").contentItem, "paymentTilePC"))
            tryCompare(hostDialog("clientPicker"), "opened", true)
            verify(!findChild(menu, "receiptButton").enabled)
            verify(!findChild(menu, "invoiceButton").enabled)
            return hostDialog("clientPicker")
        }

        function test_emptyRegistry() {
            const picker = openPicker()
            compare(picker.title, "Select Client")
            compare(findChild(picker.contentItem, "clientSearchField").placeholderText, "Search Client")
            verify(findChild(picker.contentItem, "noClientsLabel").visible)
            compare(findChild(picker.contentItem, "noClientsLabel").text, "No clients found")
            mouseClick(picker.cancelButton)
            tryCompare(picker, "visible", false)
            tryCompare(SaleCounter, "busy", false)
            compare(cart.totalItems, 1)
            verify(!host.clientConfirm || !host.clientConfirm.visible)
        }

        // With no client yet, "Nuovo cliente" opens the registry's form; the
        // client typed there is stored and goes on to the confirmation.
        function test_newClientFromThePicker() {
            const picker = openPicker()
            const add = findChild(picker.footer, "clientPickerNew")
            verify(add)
            compare(add.text, "Nuovo cliente")
            mouseClick(add)
            const form = picker.newClientDialog
            tryCompare(form, "opened", true)
            compare(form.title, "Nuovo cliente")
            form.setField(0, "Studio Verdi")
            form.setField(1, "verdi@studio.it")
            form.setField(2, "02 555")
            mouseClick(findChild(form.footer, "clientFormConfirm"))
            tryCompare(picker, "visible", false)
            const confirm = hostDialog("clientConfirm")
            tryCompare(confirm, "opened", true)
            compare(confirm.title, "Confirm Studio Verdi")
            compare(confirm.text, "Email: verdi@studio.it\nPhone: 02 555")
            const registry = createTemporaryObject(registryComponent, window)
            const rows = registry.model
            tryCompare(rows, "count", 1)
            compare(rows.data(rows.index(0, 0), Qt.UserRole + 3), "Studio Verdi")
            mouseClick(confirm.cancelButton)
            tryCompare(SaleCounter, "busy", false)
            compare(cart.totalItems, 1)
        }

        function test_searchAndConfirmation() {
            // Every row binds real colours: nothing undefined reaches a colour.
            failOnWarning(/Unable to assign/)
            TestClients.add("Ufficio tecnico", "rossi@studio.it", "011 1", "")
            TestClients.add("Bar Centrale", "info@bar.it", "011 2", "Caffè Srl")
            const picker = openPicker()
            const list = findChild(picker.contentItem, "clientList")
            tryCompare(list, "count", 2)
            const field = findChild(picker.contentItem, "clientSearchField")
            field.forceActiveFocus()
            for (const c of "ROSSI")
                keyClick(c)
            tryCompare(list, "count", 1)
            tryVerify(() => findChild(list, "clientRow0"))
            const row = findChild(list, "clientRow0")
            mouseClick(row)
            tryCompare(picker, "visible", false)
            const confirm = hostDialog("clientConfirm")
            tryCompare(confirm, "opened", true)
            compare(confirm.title, "Confirm Ufficio tecnico")
            compare(confirm.text, "Email: rossi@studio.it\nPhone: 011 1")
            mouseClick(confirm.cancelButton)
            tryCompare(confirm, "visible", false)
            tryCompare(SaleCounter, "busy", false)
            compare(cart.totalItems, 1)

            // A search that matches nobody.
            const again = openPicker()
            const search = findChild(again.contentItem, "clientSearchField")
            search.text = "zzz"
            tryCompare(findChild(again.contentItem, "clientList"), "count", 0)
            verify(findChild(again.contentItem, "noClientsLabel").visible)
            keyClick(Qt.Key_Escape)
            tryCompare(SaleCounter, "busy", false)
        }

        function test_invoiceSentDialog() {
            SaleCounter.invoiceSentRequested()
            const sent = hostDialog("invoiceSent")
            tryCompare(sent, "opened", true)
            compare(sent.title, "Fattura inviata!")
            compare(sent.text,
                    "La fattura è stata inviata. Clicca OK per aprire il Cassetto Fiscale.")
            mouseClick(sent.okButton)
            tryCompare(sent, "visible", false)
        }
    }
}
