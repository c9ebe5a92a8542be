import QtQuick
import QtTest
import Lirenza

Item {
    id: root
    width: 1280
    height: 800

    Component {
        id: menuComponent
        POSMenu {
            anchors.fill: parent
        }
    }

    CartModel {
        id: cart
    }

    // Switches the grid between categories while a scan is being typed.
    Timer {
        id: redraw
        property int step: 0
        property var menu
        interval: 10
        repeat: true
        onTriggered: {
            const names = ["Bevande", "Snack", "Cerca", "Dolci", "Panini"]
            menu.saleView.viewModel.selectCategory(names[step++ % names.length])
        }
    }

    TestCase {
        id: test
        name: "POSMenu"
        when: windowShown

        property var menu

        function init() {
            root.width = 1280
            cart.clear()
            menu = createTemporaryObject(menuComponent, root)
            verify(menu)
            waitForRendering(menu)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        function cleanup() {
            redraw.stop()
        }

        // Views lay out new rows on their next polish: wait for the item.
        function find(name) {
            tryVerify(() => findChild(menu, name) !== null, 5000, name)
            return findChild(menu, name)
        }

        function rowTitles() {
            const titles = []
            for (let i = 0; i < cart.rowCount(); ++i)
                titles.push(cart.titleAt(i))
            return titles
        }

        // A keyboard-wedge scanner: digits then Enter, 30 ms apart.
        function scan(code, pick) {
            for (let i = 0; i < code.length; ++i)
                keyClick(code[i], Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            answerScanChoice(pick)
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

        function tap(name) {
            const item = find(name)
            tryCompare(item, "visible", true)
            mouseClick(item)
        }

        function test_scanAddsTheItemOfTheCode() {
            const sounds = createTemporaryObject(spyComponent, test, {target: menu.viewModel, signalName: "soundPlayed"})
            scan("11111")
            scan("011111")
            scan("111111")
            compare(rowTitles(), ["Cheeseburger - €5.00", "Cheeseburger - €5.00", "Panino vegetariano - €4.00"])
            compare(cart.totalText, "14.00")
            compare(menu.barcodeField.text, "")
            verify(menu.barcodeField.activeFocus)
            compare(sounds.count, 3)
            compare(sounds.signalArguments[0][0], "click")
            compare(find("cartCount").text, "Articoli: 3")
            compare(find("cartTotal").text, "Totale: €14.00")
        }

        // 11111 is on five items with a price: none is added until one is
        // tapped; "Annulla" adds nothing.
        function test_sharedCodeOffersAChoice() {
            const sounds = createTemporaryObject(spyComponent, test, {target: menu.viewModel, signalName: "soundPlayed"})
            for (const c of "11111")
                keyClick(c, Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            const choice = menu.scanChoice
            tryCompare(choice, "opened", true)
            compare(choice.title, "Codice 11111")
            compare(choice.names, ["Acqua", "Coca Cola", "Torta", "Panino al prosciutto", "Cheeseburger"])
            compare(cart.totalItems, 0)
            compare(sounds.count, 0)
            mouseClick(findChild(choice.contentItem, "scanChoice_2"))
            tryCompare(choice, "visible", false)
            compare(rowTitles(), ["Torta - €3.00"])
            compare(sounds.count, 1)
            tryCompare(menu.barcodeField, "activeFocus", true)

            scan("111111", "Gelato")
            compare(rowTitles(), ["Torta - €3.00", "Gelato - €2.50"])

            for (const c of "11111")
                keyClick(c, Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            tryCompare(choice, "opened", true)
            mouseClick(findChild(choice.footer, "scanChoiceCancel"))
            tryCompare(choice, "visible", false)
            compare(cart.totalItems, 2)
            // The closed choice cannot be answered any more.
            verify(!menu.viewModel.pickScanned("Torta"))
            compare(cart.totalItems, 2)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        function test_scanOfLettersFails() {
            const sounds = createTemporaryObject(spyComponent, test, {target: menu.viewModel, signalName: "soundPlayed"})
            scan("11a11")
            compare(cart.totalItems, 0)
            compare(menu.barcodeField.text, "")
            verify(menu.barcodeField.activeFocus)
            const bar = find("saleSnackbar")
            verify(bar.visible)
            compare(bar.text, "❌ Codice non riconosciuto")
            verify(bar.error)
            compare(sounds.count, 1)
            compare(sounds.signalArguments[0][0], "alert")
            // An item without a price cannot be sold by scanning either.
            scan("999")
            compare(cart.totalItems, 0)
            compare(find("emptyCartText").visible, true)
        }

        function test_scannerSpeedWhileTheGridRedraws() {
            redraw.menu = menu
            redraw.start()
            const codes = ["11111", "111111", "011111", "11111", "111111", "11111"]
            for (const code of codes)
                scan(code)
            redraw.stop()
            compare(cart.totalItems, codes.length)
            compare(rowTitles(), ["Cheeseburger - €5.00", "Cheeseburger - €5.00", "Cheeseburger - €5.00",
                                  "Cheeseburger - €5.00", "Panino vegetariano - €4.00",
                                  "Panino vegetariano - €4.00"])
            verify(!find("saleSnackbar").visible)
        }

        function test_customPriceFromTheCalculator() {
            tap("categoryChip_Dolci")
            verify(menu.barcodeField.activeFocus)
            for (const key of ["3", "5", "0"])
                tap("calcKey_" + key)
            compare(find("calculatorDisplay").text, "350")
            compare(menu.saleView.viewModel.customPrice, 3.5)
            verify(menu.barcodeField.activeFocus)

            // The amount goes to the VAT code of the setting, shown on the keypad.
            const vat = find("calculatorVatChoice")
            compare(vat.displayText, "IVA 22%")
            tap("productTile_Personalizzato")
            compare(rowTitles(), ["Personalizzato 22% - €3.50"])
            compare(find("calculatorDisplay").text, "0")
            compare(menu.saleView.viewModel.customPrice, 0)
            verify(!find("saleSnackbar").visible)

            tap("productTile_Personalizzato")
            compare(cart.totalItems, 1)
            const bar = find("saleSnackbar")
            verify(bar.visible)
            compare(bar.text, "⚠️ Inserire prima un prezzo nel calcolatore")
            verify(!bar.error)
            verify(menu.barcodeField.activeFocus)

            // A code picked on the keypad goes with the next amount only.
            verify(vat.choose("10%"))
            compare(vat.displayText, "IVA 10%")
            verify(menu.barcodeField.activeFocus)
            for (const key of ["1", "2", "0"])
                tap("calcKey_" + key)
            tap("productTile_Personalizzato")
            compare(rowTitles(), ["Personalizzato 22% - €3.50", "Personalizzato 10% - €1.20"])
            compare(vat.displayText, "IVA 22%")

            // The owner's setting is the keypad's default.
            menu.catalogue.freeAmountVatCode = "4%"
            compare(vat.displayText, "IVA 4%")
            for (const key of ["5", "0"])
                tap("calcKey_" + key)
            tap("productTile_Personalizzato")
            compare(rowTitles()[2], "Personalizzato 4% - €0.50")
            menu.catalogue.freeAmountVatCode = "22%"
        }

        function test_searchUnderCerca() {
            compare(find("noCategoryText").visible, true)
            tap("categoryChip_Cerca")
            const search = find("searchBar")
            tryCompare(search, "visible", true)
            compare(search.placeholderText, "Cerca prodotto")
            mouseClick(search)
            verify(search.activeFocus)
            for (const c of "COLA")
                keyClick(c)
            compare(search.text.toLowerCase(), "cola")
            const products = menu.saleView.viewModel.products
            compare(products.count, 1)
            compare(products.nameAt(0), "Coca Cola")
            compare(find("productTile_Coca Cola").visible, true)

            // A chip tap empties the query and gives the scanner its field back.
            tap("categoryChip_Cerca")
            compare(search.text, "")
            compare(products.count, 13)
            verify(menu.barcodeField.activeFocus)
        }

        // A scan while the search field has the focus adds the item and
        // leaves the query as it was typed.
        function test_scanIntoTheSearchField() {
            tap("categoryChip_Cerca")
            const search = find("searchBar")
            tryCompare(search, "visible", true)
            mouseClick(search)
            verify(search.activeFocus)
            keyClick("c")
            keyClick("o")
            const products = menu.saleView.viewModel.products
            const matching = products.count
            // A scanner's burst: no pause between the keys.
            for (const c of "11111")
                keyClick(c)
            keyClick(Qt.Key_Return)
            answerScanChoice()
            compare(rowTitles(), ["Cheeseburger - €5.00"])
            compare(search.text, "co")
            compare(products.count, matching)
        }

        // Every category chip lies inside its column, whatever the width, and
        // takes a tap.
        function test_everyCategoryChipReachable_data() {
            return [{tag: "1280", width: 1280}, {tag: "700", width: 700}]
        }
        function test_everyCategoryChipReachable(data) {
            root.width = data.width
            waitForRendering(menu)
            const column = find("productsColumn")
            const names = menu.saleView.viewModel.categories
            verify(names.length >= 5)
            for (const name of names) {
                const chip = find("categoryChip_" + name)
                const at = chip.mapToItem(column, 0, 0)
                verify(at.x >= 0 && at.x + chip.width <= column.width + 0.5, name + " outside the column")
                verify(at.y >= 0 && at.y + chip.height <= column.height, name)
            }
            const last = names[names.length - 1]
            tap("categoryChip_" + last)
            compare(menu.saleView.viewModel.selectedCategory, last)
        }

        function test_deleteOneUnitAndClear() {
            tap("categoryChip_Bevande")
            for (let i = 0; i < 3; ++i)
                tap("productTile_Acqua")
            compare(rowTitles(), ["Acqua - €1.00", "Acqua - €1.00", "Acqua - €1.00"])
            waitForRendering(menu)
            for (let i = 0; i < 3; ++i)
                compare(find("cartRow_" + i).text, "Acqua - €1.00")
            mouseClick(findChild(find("cartRow_1"), "cartItemDelete"))
            compare(rowTitles(), ["Acqua - €1.00", "Acqua - €1.00"])
            verify(menu.barcodeField.activeFocus)

            tap("clearCartButton")
            const dialog = find("clearCartDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Conferma")
            mouseClick(find("clearCartCancel"))
            tryCompare(dialog, "visible", false)
            compare(cart.totalItems, 2)
            tryCompare(menu.barcodeField, "activeFocus", true)

            tap("clearCartButton")
            tryCompare(dialog, "opened", true)
            mouseClick(find("clearCartConfirm"))
            tryCompare(dialog, "visible", false)
            compare(cart.totalItems, 0)
            compare(find("emptyCartText").visible, true)
            tryCompare(menu.barcodeField, "activeFocus", true)
        }

        function test_checkoutButtons() {
            // "Salva" needs a line in the cart; the queue is always reachable.
            verify(!find("saveQueueButton").enabled)
            verify(find("unsentButton").enabled)
            tap("categoryChip_Bevande")
            tap("productTile_Acqua")
            for (const [name, text] of [["receiptButton", "Scontrino"], ["invoiceButton", "Fattura"],
                                        ["saveQueueButton", "💾 Salva"], ["unsentButton", "⚠ Da inviare"]]) {
                const button = find(name)
                verify(button.visible, name)
                verify(button.enabled, name)
                compare(button.text, text)
            }
            verify(!find("checkoutProgress").visible)
        }

        function test_resizeKeepsTheScreenState() {
            root.width = 800
            tryCompare(menu, "windowWidth", 800)
            verify(!menu.saleView.wide)
            tap("categoryChip_Snack")
            tap("productTile_Patatine")
            // Values of the stacked calculator are not used; its discount is.
            tap("calcKey_7")
            compare(menu.saleView.viewModel.customPrice, 0)
            tap("calcKey_C")
            for (const key of ["1", "0", "%", "⏎"])
                tap("calcKey_" + key)
            compare(rowTitles(), ["Patatine - €1.35"])
            tap("productTile_Patatine")
            cart.removeAt(0)

            root.width = 1200
            tryCompare(menu, "windowWidth", 1200)
            verify(menu.saleView.wide)
            for (const key of ["2", "5", "0"])
                tap("calcKey_" + key)
            compare(menu.saleView.viewModel.customPrice, 2.5)

            root.width = 800
            tryCompare(menu.saleView, "wide", false)
            root.width = 1200
            tryCompare(menu.saleView, "wide", true)
            compare(menu.saleView.viewModel.selectedCategory, "Snack")
            compare(menu.saleView.viewModel.customPrice, 2.5)
            compare(rowTitles(), ["Patatine - €1.50"])
            // The calculator itself starts afresh with each arrangement.
            compare(find("calculatorDisplay").text, "0")
            compare(find("productTile_Noccioline").visible, true)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
