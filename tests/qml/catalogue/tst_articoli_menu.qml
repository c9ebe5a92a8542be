import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

// The catalogue screen on top of the home screen's real catalogue (stored in
// this program's temporary data folder).
Item {
    id: window
    width: 1000
    height: 800

    HomeViewModel {
        id: home
    }

    Component {
        id: menuComponent
        ArticoliMenu {
            width: window.width
            height: window.height
            catalogue: home.catalogue
        }
    }

    TestCase {
        name: "ArticoliMenu"
        when: windowShown

        property var menu

        function init() {
            menu = createTemporaryObject(menuComponent, window)
            verify(menu)
        }

        function child(name) {
            const item = findChild(menu, name)
            verify(item, name)
            return item
        }
        function typeText(name, text) {
            const field = child(name)
            field.forceActiveFocus()
            field.selectAll()
            if (field.selectedText !== "")
                keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            return field
        }
        function showTab(index) {
            menu.currentTab = index
            waitForRendering(menu)
        }
        function addItem(category, name, price, barcode, vat) {
            showTab(1)
            verify(child("addCategoryChoice").choose(category))
            typeText("newItemField", name)
            typeText("newPriceField", price)
            typeText("newBarcodeField", barcode)
            if (vat !== undefined)
                verify(child("addVatChoice").choose(vat))
            mouseClick(child("addItemButton"))
        }
        function rowTexts(objectName) {
            const list = child("catalogueList")
            const out = []
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                const row = list.itemAtIndex(i)
                if (row && row.kind === "item")
                    out.push(findChild(row.item, objectName).text)
            }
            return out
        }
        function rowOf(itemName) {
            const list = child("catalogueList")
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                const row = list.itemAtIndex(i)
                if (row && row.kind === "item" && row.name === itemName)
                    return row.item
            }
            return null
        }

        function test_fieldsAreSharedBetweenAddAndModify() {
            showTab(1)
            typeText("newItemField", "Tramezzino")
            showTab(2)
            compare(child("renameItemField").text, "Tramezzino")
            typeText("renameItemField", "Toast")
            showTab(1)
            compare(child("newItemField").text, "Toast")
        }

        // Italian users type the decimal comma.
        function test_addWithCommaPrice() {
            addItem("Bevande", "Chinotto", "2,50", "", "10%")
            compare(home.catalogue.priceOf("Chinotto"), 2.5)
            showTab(0)
            const row = rowOf("Chinotto")
            verify(row)
            compare(findChild(row, "itemDetail").text, "€2.50 | IVA: 10% | Barcode: 0")
            compare(findChild(row, "itemStock").text, "Giac: 0")
        }

        function test_afterAddTheVatChoiceIsEmpty() {
            addItem("Snack", "Taralli", "1.5", "777", "4%")
            compare(home.catalogue.vatCodeOf("Taralli"), "4%")
            compare(child("newItemField").text, "")
            compare(child("newPriceField").text, "")
            compare(child("addVatChoice").displayText, "Seleziona Codice IVA")
            compare(child("addCategoryChoice").displayText, "Snack")
            // Without a VAT code chosen the next add does nothing.
            addItem("Snack", "Grissini", "1", "", undefined)
            verify(home.catalogue.vatCodeOf("Grissini") === undefined)
            compare(child("newItemField").text, "Grissini")
        }

        function test_duplicateItemMessage() {
            addItem("Dolci", " Acqua", "", "", "22%")
            const bar = child("articoliMessageBar")
            tryCompare(bar, "visible", true)
            compare(bar.text, "The item \"Acqua\" is already present in a category.")
            verify(home.catalogue.itemsOf("Dolci").indexOf(" Acqua") < 0)
            tryCompare(bar, "visible", false, 3000)
        }

        function test_leadingSpaceNameIsStoredAsTyped() {
            addItem("Dolci", " Cannolo", "3", "", "22%")
            verify(home.catalogue.itemsOf("Dolci").indexOf(" Cannolo") >= 0)
        }

        function test_barcodeSearch() {
            showTab(0)
            const all = rowTexts("itemName").length
            typeText("barcodeSearchField", "111111")
            compare(rowTexts("itemName"), ["Panino vegetariano"])
            typeText("barcodeSearchField", "424242")
            compare(rowTexts("itemName").length, all)
            typeText("barcodeSearchField", "abc")
            compare(rowTexts("itemName").length, all)
        }

        function test_stockButtons() {
            showTab(0)
            const before = home.catalogue.stockOf("Torta")
            let row = rowOf("Torta")
            mouseClick(findChild(row, "stockPlusButton"))
            compare(home.catalogue.stockOf("Torta"), before + 1)
            row = rowOf("Torta")
            const quantity = findChild(row, "quantityField")
            quantity.text = "abc"
            mouseClick(findChild(row, "stockMinusButton"))
            compare(home.catalogue.stockOf("Torta"), before + 1)
            compare(quantity.text, "abc")
            quantity.text = " 5 "
            mouseClick(findChild(row, "stockMinusButton"))
            compare(home.catalogue.stockOf("Torta"), before - 4)
            compare(quantity.text, "")
            compare(findChild(rowOf("Torta"), "itemStock").text, "Giac: " + (before - 4))
        }

        function test_modifyItem() {
            addItem("Panini", "Piadina", "6", "99", "22%")
            home.catalogue.updateStock("Piadina", 3)
            showTab(2)
            verify(child("editCategoryChoice").choose("Panini"))
            compare(child("renameCategoryField").text, "Panini")
            verify(child("editItemChoice").choose("Piadina"))
            compare(child("renameItemField").text, "Piadina")
            compare(child("newItemPriceField").text, "6.0")
            compare(child("newItemBarcodeField").text, "99")
            compare(child("editVatChoice").displayText, "22%")
            typeText("renameItemField", "Piadina romagnola")
            typeText("newItemPriceField", "6.5")
            mouseClick(child("modifyItemButton"))
            compare(home.catalogue.priceOf("Piadina romagnola"), 6.5)
            compare(home.catalogue.priceOf("Piadina"), undefined)
            // The stock goes with the new name.
            showTab(0)
            compare(findChild(rowOf("Piadina romagnola"), "itemStock").text, "Giac: 3")
            verify(!home.catalogue.hasStockEntry("Piadina"))
            showTab(2)
            compare(child("renameItemField").text, "")
            compare(child("editItemChoice").displayText, "Seleziona Articolo")
        }

        function test_renameOntoExistingItemIsRefused() {
            showTab(2)
            verify(child("editCategoryChoice").choose("Bevande"))
            verify(child("editItemChoice").choose("Coca Cola"))
            typeText("renameItemField", "Torta")
            mouseClick(child("modifyItemButton"))
            const bar = child("articoliMessageBar")
            tryCompare(bar, "visible", true)
            compare(bar.text, "The item \"Torta\" is already present in a category.")
            compare(home.catalogue.priceOf("Coca Cola"), 2.5)
            compare(home.catalogue.priceOf("Torta"), 3)
            // The form keeps what was typed so another name can be tried.
            compare(child("renameItemField").text, "Torta")
        }

        function test_renameOntoExistingCategoryIsRefused() {
            showTab(2)
            verify(child("editCategoryChoice").choose("Snack"))
            typeText("renameCategoryField", "Dolci")
            mouseClick(child("modifyCategoryButton"))
            tryCompare(child("articoliMessageBar"), "visible", true)
            compare(child("articoliMessageBar").text, "The category \"Dolci\" is already present.")
            verify(home.catalogue.itemsOf("Snack").indexOf("Patatine") >= 0)
            verify(home.catalogue.itemsOf("Dolci").indexOf("Torta") >= 0)
        }

        function test_addRenameAndRemoveCategory() {
            showTab(1)
            typeText("newCategoryField", "Aperitivi")
            mouseClick(child("addCategoryButton"))
            compare(child("newCategoryField").text, "")
            verify(home.catalogue.categoryNames.indexOf("Aperitivi") >= 0)
            addItem("Aperitivi", "Spritz", "5", "", "22%")

            showTab(2)
            verify(child("editCategoryChoice").choose("Aperitivi"))
            typeText("renameCategoryField", "Cocktail")
            mouseClick(child("modifyCategoryButton"))
            compare(home.catalogue.itemsOf("Cocktail"), ["Spritz"])
            compare(child("editCategoryChoice").displayText, "Seleziona Categoria")

            showTab(3)
            verify(child("removeCategoryChoice").choose("Cocktail"))
            verify(child("removeItemChoice").choose("Spritz"))
            mouseClick(child("removeItemButton"))
            confirmRemoval("L'articolo Spritz della categoria Cocktail sarà eliminato.")
            compare(home.catalogue.itemsOf("Cocktail"), [])
            mouseClick(child("removeCategoryButton"))
            confirmRemoval("La categoria Cocktail sarà eliminata.")
            verify(home.catalogue.categoryNames.indexOf("Cocktail") < 0)
            compare(home.catalogue.priceOf("Spritz"), undefined)
        }

        function confirmRemoval(question) {
            const dialog = child("removalDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "removalText").text, question)
            mouseClick(findChild(dialog.footer, "removalConfirm"))
            tryCompare(dialog, "visible", false)
        }

        // One tap removes nothing: "Annulla" keeps the category, its items
        // and their stock; "Elimina" takes them, and "Lista" no longer shows them.
        function test_removalIsConfirmed() {
            showTab(1)
            typeText("newCategoryField", "Gelateria")
            mouseClick(child("addCategoryButton"))
            addItem("Gelateria", "Cono", "2", "", "10%")
            addItem("Gelateria", "Coppa", "3", "", "10%")
            addItem("Gelateria", "Sorbetto", "4", "", "10%")
            home.catalogue.updateStock("Cono", 3)
            showTab(3)
            verify(child("removeCategoryChoice").choose("Gelateria"))
            mouseClick(child("removeCategoryButton"))
            const dialog = child("removalDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "removalText").text,
                    "La categoria Gelateria e i suoi 3 articoli saranno eliminati.\nIn giacenza: Cono (3).")
            mouseClick(findChild(dialog.footer, "removalCancel"))
            tryCompare(dialog, "visible", false)
            compare(home.catalogue.itemsOf("Gelateria"), ["Cono", "Coppa", "Sorbetto"])
            compare(home.catalogue.stockOf("Cono"), 3)

            verify(child("removeItemChoice").choose("Coppa"))
            mouseClick(child("removeItemButton"))
            confirmRemoval("L'articolo Coppa della categoria Gelateria sarà eliminato.")
            compare(home.catalogue.itemsOf("Gelateria"), ["Cono", "Sorbetto"])
            compare(child("removeItemChoice").model, ["Cono", "Sorbetto"])
            showTab(0)
            verify(rowTexts("itemName").indexOf("Coppa") < 0)
            verify(rowTexts("itemName").indexOf("Cono") >= 0)

            showTab(3)
            verify(child("removeCategoryChoice").choose("Gelateria"))
            mouseClick(child("removeCategoryButton"))
            confirmRemoval("La categoria Gelateria e i suoi 2 articoli saranno eliminati.\nIn giacenza: Cono (3).")
            verify(home.catalogue.categoryNames.indexOf("Gelateria") < 0)
            showTab(0)
            verify(rowTexts("itemName").indexOf("Cono") < 0)
            // Without a choice the button asks nothing.
            showTab(3)
            mouseClick(child("removeCategoryButton"))
            verify(!dialog.visible)
        }
    }
}
