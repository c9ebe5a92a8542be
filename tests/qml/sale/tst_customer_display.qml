import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The customer display beside the till: it follows the one cart, shows what
// a paid sale cost with the change, and the shop's name alone when idle.
Item {
    id: window
    width: 1280
    height: 800

    Component {
        id: homeComponent
        MyHomePage {
            width: window.width
            height: window.height * 0.6
        }
    }

    Component {
        id: displayComponent
        CustomerDisplay {
            y: window.height * 0.6
            width: 800
            height: window.height * 0.4
            shopName: "Bar Centrale"
        }
    }

    Component {
        id: settingsComponent
        CustomerDisplayPage {
            width: 600
            height: 400
        }
    }

    CartModel {
        id: cart
    }

    SignalSpy {
        id: idleSpy
        signalName: "changed"
    }

    TestCase {
        name: "CustomerDisplay"
        when: windowShown

        property var display
        property var page
        property var menu

        function init() {
            TestPreferences.setStringList("unsent_receipts", [])
            cart.clear()
            page = createTemporaryObject(homeComponent, window)
            mouseClick(findChild(page, "tabVendita"))
            tryVerify(() => findChild(page, "posMenu") !== null)
            menu = findChild(page, "posMenu")
            tryCompare(menu.barcodeField, "activeFocus", true)
            display = createTemporaryObject(displayComponent, window)
            // Never idle unless a test says so, however slow the machine.
            display.idleMs = 3600000
        }

        function cleanup() {
            TestPreferences.setStringList("unsent_receipts", [])
            SaleCounter.refresh()
        }

        function text(name) {
            return findChild(display, name)
        }

        // What a customer can read: the texts of the visible labels.
        function shown() {
            const names = ["customerShopName", "customerLastItem", "customerLastPrice", "customerTotal",
                           "customerPaidText", "customerChange", "customerThanks"]
            const seen = []
            for (const n of names) {
                const label = text(n)
                let visible = label.visible
                for (let p = label.parent; visible && p && p !== display; p = p.parent)
                    visible = p.visible
                if (visible)
                    seen.push(label.text)
            }
            return seen
        }

        function sell(name) {
            verify(menu.saleView.viewModel.tapProduct(name), name)
        }

        function test_followsTheCart() {
            compare(display.model.state, "idle")
            compare(shown(), ["Bar Centrale"])
            sell("Acqua")
            compare(shown(), ["Bar Centrale", "Acqua", "€1.00", "€1.00"])
            sell("Torta")
            sell("Acqua")
            // The last unit added, with the running total.
            compare(shown(), ["Bar Centrale", "Acqua", "€1.00", "€5.00"])
            cart.removeLineAt(cart.lastRowOf("Acqua"))
            compare(shown(), ["Bar Centrale", "€3.00"])
            // A cart emptied without a payment leaves the shop's name.
            cart.clear()
            compare(display.model.state, "idle")
            compare(shown(), ["Bar Centrale"])
        }

        function test_paidSale_data() {
            return [
                // €8.02 in the cart: cash pays €8.00, and €10 handed over
                // gives €2.00 back, as the payment dialog says.
                {tag: "cash with the amount received", tile: "cash", received: 10, shown: ["Pagato €8.00", "Resto €2.00", "Grazie"]},
                {tag: "cash, amount skipped", tile: "paymentTilePC", shown: ["Pagato €8.00", "Grazie"]},
                {tag: "card", tile: "paymentTilePE", shown: ["Pagato €8.02", "Grazie"]}
            ]
        }
        function test_paidSale(data) {
            sell("Acqua")
            sell("Panino al prosciutto")
            menu.saleView.viewModel.customPrice = 2.52
            sell("Personalizzato")
            compare(shown(), ["Bar Centrale", "Personalizzato 22%", "€2.52", "€8.02"])
            mouseClick(findChild(menu, "saveQueueButton"))
            const host = findChild(page, "checkoutHost")
            tryVerify(() => host.paymentDialog !== null && host.paymentDialog.opened)
            const dialog = host.paymentDialog
            if (data.tile === "cash") {
                mouseClick(findChild(dialog.footer, "cashReceivedButton"))
                tryCompare(dialog.receivedAmountDialog, "opened", true)
                mouseClick(findChild(dialog.receivedAmountDialog.contentItem, "receivedAmountTile_" + data.received))
                tryCompare(dialog.changeDialog, "opened", true)
                mouseClick(findChild(dialog.changeDialog.contentItem, "changeConfirmButton"))
            } else {
                mouseClick(findChild(dialog.contentItem, data.tile))
            }
            tryCompare(SaleCounter, "busy", false)
            compare(cart.totalItems, 0)
            compare(display.model.state, "paid")
            compare(shown(), ["Bar Centrale"].concat(data.shown))

            // A minute later (here: at once) the shop's name alone.
            display.idleMs = 1
            tryCompare(display.model, "state", "idle")
            compare(shown(), ["Bar Centrale"])
        }

        function test_idleKeepsASaleInView() {
            sell("Torta")
            idleSpy.target = display.model
            idleSpy.clear()
            display.idleMs = 1
            // The idle time runs out with a sale in the cart: it stays.
            idleSpy.wait()
            compare(display.model.state, "sale")
            compare(shown(), ["Bar Centrale", "Torta", "€3.00", "€3.00"])
            // A new item after a paid sale brings the sale back.
            SaleCounter.salePaid(3, true, 0, false)
            compare(shown(), ["Bar Centrale", "Pagato €3.00", "Grazie"])
            sell("Acqua")
            compare(shown(), ["Bar Centrale", "Acqua", "€1.00", "€4.00"])
        }
    
        // Off by default; each choice is kept at once under "customerDisplay".
        function test_settingsPage() {
            TestPreferences.remove("customerDisplay")
            const settings = createTemporaryObject(settingsComponent, window)
            const labels = settings.choices.map(c => c.label)
            compare(labels[0], "Spento")
            verify(findChild(settings, "customerDisplayChoice0").checked)
            // The test window's screen, by its key.
            compare(settings.choices[1].value, CustomerDisplaySettings.screenKey(0))
            mouseClick(findChild(settings, "customerDisplayChoice1"))
            compare(TestPreferences.string("customerDisplay"), CustomerDisplaySettings.screenKey(0))
            compare(CustomerDisplaySettings.targetScreen, 0)
            mouseClick(findChild(settings, "customerDisplayChoice0"))
            compare(TestPreferences.string("customerDisplay"), "")
            compare(CustomerDisplaySettings.targetScreen, -1)
            // A screen chosen on another day and not connected now stays listed.
            CustomerDisplaySettings.target = "HDMI-9"
            compare(settings.choices[settings.choices.length - 1].label, "HDMI-9 (non collegato)")
            compare(CustomerDisplaySettings.targetScreen, -1)
            CustomerDisplaySettings.target = ""
        }
    }
}
