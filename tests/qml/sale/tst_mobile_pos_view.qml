import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The narrow sale screen inside the home screen: which screen each width
// gets, the price dialog, the "Totale" tab's pulse and disc, scanning, the
// payment question and the way to the queue.
Item {
    id: window
    width: 480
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
        name: "MobilePOSView"
        when: windowShown

        property var page
        property var menu
        property var host

        function init() {
            window.width = 480
            TestPreferences.setStringList("unsent_receipts", [])
            TestPreferences.remove("usaRT")
            cart.clear()
            SaleCounter.refresh()
            page = createTemporaryObject(homeComponent, window)
            verify(page)
            host = findChild(page, "checkoutHost")
            mouseClick(findChild(page, "tabVendita"))
            tryVerify(() => findChild(page, "posMenu") !== null)
            menu = findChild(page, "posMenu")
            tryCompare(menu, "narrow", true)
            waitForRendering(menu)
        }

        function cleanup() {
            TestPreferences.setStringList("unsent_receipts", [])
            SaleCounter.refresh()
            window.width = 480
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

        function tap(name) {
            const item = find(name)
            tryCompare(item, "visible", true)
            mouseClick(item)
        }

        function showTab(index) {
            menu.saleView.currentTab = index
            const pages = findChild(menu, "mobilePages")
            tryCompare(pages, "currentIndex", index)
            // Taps land once the page has slid in.
            tryVerify(() => Math.abs(pages.contentItem.contentX - index * pages.contentItem.width) < 1)
            waitForRendering(menu)
        }

        // Digits then Enter, as fast as a keyboard-wedge scanner sends them.
        function scan(code) {
            for (const c of code)
                keyClick(c)
            keyClick(Qt.Key_Return)
            answerScanChoice()
        }

        // A code that several items carry opens the choice: a tap on `pick`,
        // or on the last item offered (the one the barcode map would give).
        function answerScanChoice(pick) {
            const choice = menu.scanChoice
            if (!choice.visible)
                return
            tryCompare(choice, "opened", true)
            const i = pick === undefined ? choice.names.length - 1 : choice.names.indexOf(pick)
            verify(i >= 0, pick)
            mouseClick(findChild(choice.contentItem, "scanChoice_" + i))
            tryCompare(choice, "visible", false)
        }

        function rowTitles() {
            const titles = []
            for (let i = 0; i < cart.rowCount(); ++i)
                titles.push(cart.titleAt(i))
            return titles
        }

        function test_screenFollowsTheWidth_data() {
            return [{tag: "360", width: 360, screen: "mobilePOSView"},
                    {tag: "499", width: 499, screen: "mobilePOSView"},
                    {tag: "599", width: 599, screen: "mobilePOSView"},
                    {tag: "600", width: 600, screen: "windowsPOSView"},
                    {tag: "1280", width: 1280, screen: "windowsPOSView"}]
        }
        function test_screenFollowsTheWidth(data) {
            scan("11111")
            window.width = data.width
            tryCompare(menu, "windowWidth", data.width)
            tryVerify(() => menu.saleView && menu.saleView.objectName === data.screen)
            // The same cart on either screen.
            compare(find("cartCount").text, "Articoli: 1")
            compare(rowTitles(), ["Cheeseburger - €5.00"])
        }

        // The keypad behind its button: a free amount is the price of the
        // next item without one, "%" and "⏎" discount the cart, and closing
        // it leaves no amount behind.
        function test_keypadFreeAmountAndDiscount() {
            window.width = 360
            tryVerify(() => menu.saleView && menu.saleView.objectName === "mobilePOSView")
            verify(!find("mobileKeypad").visible)
            tap("keypadButton")
            tryCompare(find("mobileKeypad"), "visible", true)
            for (const key of ["2", "5", "0"])
                tap("calcKey_" + key)
            tap("categoryChip_Dolci")
            tap("productTile_Personalizzato")
            verify(!menu.saleView.priceDialog.opened)
            compare(rowTitles(), ["Personalizzato 22% - €2.50"])
            // The amount went with the item: the next tap asks for a price.
            tap("productTile_Personalizzato")
            tryCompare(menu.saleView.priceDialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu.saleView.priceDialog, "visible", false)

            for (const key of ["1", "0", "%", "⏎"])
                tap("calcKey_" + key)
            compare(rowTitles(), ["Personalizzato 22% - €2.25"])

            tap("calcKey_5")
            tap("keypadClose")
            tryCompare(find("mobileKeypad"), "visible", false)
            verify(find("keypadButton").visible)
            compare(menu.saleView.productsModel.customPrice, 0)
        }

        function test_priceEntry_data() {
            return [{tag: "2,50", text: "2,50", rows: ["Personalizzato 22% - €2.50"]},
                    {tag: "abc", text: "abc", rows: []},
                    {tag: "nan", text: "nan", rows: []},
                    {tag: "1e400", text: "1e400", rows: []},
                    {tag: "0", text: "0", rows: []},
                    {tag: "-1", text: "-1", rows: []}]
        }
        function test_priceEntry(data) {
            tap("categoryChip_Dolci")
            tap("productTile_Personalizzato")
            const dialog = menu.saleView.priceDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Inserisci prezzo")
            compare(dialog.field.placeholderText, "Prezzo in €")
            tryCompare(dialog.field, "activeFocus", true)
            for (const c of data.text)
                keyClick(c)
            mouseClick(findChild(dialog.footer, "priceConfirm"))
            tryCompare(dialog, "visible", false)
            compare(rowTitles(), data.rows)
            const bar = find("saleSnackbar")
            if (data.rows.length === 0) {
                verify(bar.visible)
                compare(bar.text, "Prezzo non valido")
                verify(bar.error)
            } else {
                verify(!bar.visible)
            }

            // "Annulla" adds nothing; an item with a price asks for none.
            tap("productTile_Personalizzato")
            tryCompare(dialog, "opened", true)
            keyClick("7")
            mouseClick(findChild(dialog.footer, "priceCancel"))
            tryCompare(dialog, "visible", false)
            compare(rowTitles(), data.rows)
            tap("productTile_Torta")
            verify(!dialog.visible)
            compare(cart.totalItems, data.rows.length + 1)
        }

        function test_removingTheLastUnitStopsThePulse() {
            const label = find("totaleTabLabel")
            const disc = find("cartCountDisc")
            verify(!menu.saleView.pulsing)
            verify(!disc.visible)
            tap("categoryChip_Bevande")
            tap("productTile_Acqua")
            tap("productTile_Acqua")
            verify(menu.saleView.pulsing)
            tryCompare(disc, "visible", true)
            compare(find("cartCountDiscText").text, "2")

            // A tap on the tab, as a thumb would.
            tap("totaleTab")
            tryCompare(menu, "narrowTab", 1)
            showTab(1)
            // The cart is in view: the chosen tab's label holds its red.
            tryCompare(menu.saleView, "pulsing", false)
            compare(String(label.color), String(Theme.red))
            mouseClick(findChild(find("cartRow_1"), "cartItemDelete"))
            compare(find("cartCountDiscText").text, "1")
            tryVerify(() => findChild(menu, "cartRow_1") === null)
            mouseClick(findChild(find("cartRow_0"), "cartItemDelete"))
            tryVerify(() => !disc.visible)
            // Back on "Prodotti" nothing pulses: the cart is empty.
            showTab(0)
            verify(!menu.saleView.pulsing)
            // Left readable, not half-way through the pulse.
            compare(String(label.color), String(Theme.red))
            verify(find("emptyCartText").visible)
        }

        // The wide screen's scanner test on the narrow screen, whose hidden
        // field never takes the focus (it would raise a phone's keyboard).
        function test_scannerBurstReachesTheCart() {
            const sounds = createTemporaryObject(spyComponent, test, {target: menu.viewModel, signalName: "soundPlayed"})
            verify(!menu.barcodeField.activeFocus)
            scan("11111")
            scan("111111")
            compare(rowTitles(), ["Cheeseburger - €5.00", "Panino vegetariano - €4.00"])
            verify(!menu.barcodeField.activeFocus)
            compare(sounds.count, 0)
            // Typed into the search field, a burst is still a scan.
            tap("categoryChip_Cerca")
            const search = find("searchBar")
            mouseClick(search)
            keyClick("c")
            scan("11111")
            compare(cart.totalItems, 3)
            compare(search.text, "c")
            // Keys for a dialog are never a scan.
            showTab(1)
            tap("receiptButton")
            tryCompare(hostDialog("paymentDialog"), "opened", true)
            scan("11111")
            compare(cart.totalItems, 3)
            keyClick(Qt.Key_Escape)
            tryCompare(SaleCounter, "busy", false)
            compare(cart.totalItems, 3)
        }

        function test_unknownCodeShowsTheAlert() {
            menu.barcodeField.text = "0"
            menu.barcodeField.accepted()
            compare(cart.totalItems, 0)
            const bar = find("saleSnackbar")
            verify(bar.visible)
            compare(bar.text, "❌ Codice non riconosciuto")
            verify(bar.error)
            // Shown for a second only.
            tryCompare(bar, "visible", false, 3000)
        }

        function test_invoiceWithoutPaymentStops() {
            scan("11111")
            showTab(1)
            tap("invoiceButton")
            const dialog = hostDialog("paymentDialog")
            tryCompare(dialog, "opened", true)
            // Small square tiles, the three side by side in the window.
            const tile = findChild(dialog.contentItem, "paymentTilePE")
            verify(tile.width >= 80 && tile.width <= 120, tile.width)
            compare(tile.height, tile.width)
            verify(dialog.width <= window.width)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            tryCompare(SaleCounter, "busy", false)
            const bar = host.messageBar
            tryCompare(bar, "visible", true)
            compare(findChild(bar, "checkoutMessage").text, "Nessun metodo di pagamento selezionato")
            verify(!findChild(page, "clientPickerDialog") || !findChild(page, "clientPickerDialog").visible)
            compare(cart.totalItems, 1)
        }

        function test_salvaAsksHowTheCustomerPaid() {
            scan("11111")
            showTab(1)
            tap("saveQueueButton")
            const dialog = hostDialog("paymentDialog")
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "paymentTilePE"))
            tryCompare(SaleCounter, "busy", false)
            compare(TestPreferences.stringList("unsent_receipts").map(t => JSON.parse(t).paymentMethod),
                    ["Elettronico"])
            compare(cart.totalItems, 0)
            verify(!menu.saleView.pulsing)
        }

        // Below 500 px the app bar's menu leads to the queue; from 500 to
        // 599 px the "Totale" tab's own button does.
        function test_queueIsAlwaysReachable() {
            scan("11111")
            showTab(1)
            tap("saveQueueButton")
            tryCompare(hostDialog("paymentDialog"), "opened", true)
            mouseClick(findChild(hostDialog("paymentDialog").contentItem, "paymentTilePC"))
            tryCompare(SaleCounter, "unsentCount", 1)
            showTab(0)

            mouseClick(findChild(page, "overflowButton"))
            const overflow = findChild(page, "overflowMenu")
            tryCompare(overflow, "opened", true)
            mouseClick(findChild(page, "menuSendPending"))
            const unsent = menu.unsentDialog
            tryCompare(unsent, "opened", true)
            compare(menu.saleView.currentTab, 1)
            verify(unsent.compact)
            // A card: the total above, its choices on a row of their own.
            const card = findChild(unsent.contentItem, "unsentRow_0")
            const total = findChild(card, "unsentTotal")
            const choice = findChild(card, "unsentPaymentChoice")
            compare(total.text, "€5.00")
            compare(choice.displayText, "Contanti")
            verify(choice.mapToItem(card, 0, 0).y >= total.mapToItem(card, 0, total.height).y)
            for (const name of ["unsentPaymentChoice", "unsentPrintButton", "unsentRestoreButton"]) {
                const control = findChild(card, name)
                const at = control.mapToItem(null, 0, 0)
                verify(at.x >= 0 && at.x + control.width <= window.width, name)
            }
            keyClick(Qt.Key_Escape)
            tryCompare(unsent, "visible", false)

            window.width = 550
            tryCompare(menu, "windowWidth", 550)
            verify(!findChild(page, "overflowButton").visible)
            showTab(1)
            tap("unsentButton")
            tryCompare(unsent, "opened", true)
            // Growing past 600 px keeps the dialog open, in its wide form.
            window.width = 800
            tryVerify(() => menu.saleView && menu.saleView.objectName === "windowsPOSView")
            verify(unsent.opened)
            verify(!unsent.compact)
            keyClick(Qt.Key_Escape)
            tryCompare(unsent, "visible", false)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
