import QtQuick
import QtTest
import Lirenza

// The sale page as the home screen shows it: its catalogue comes from home.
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
        name: "SaleTab"
        when: windowShown

        function test_saleTabSellsFromTheHomeCatalogue() {
            cart.clear()
            const page = createTemporaryObject(homeComponent, window)
            verify(page)
            mouseClick(findChild(page, "tabVendita"))
            tryVerify(() => findChild(page, "posMenu") !== null)
            const menu = findChild(page, "posMenu")
            compare(menu.catalogue, page.viewModel.catalogue)
            tryCompare(menu.barcodeField, "activeFocus", true)
            for (const c of "11111")
                keyClick(c, Qt.NoModifier, 30)
            keyClick(Qt.Key_Return, Qt.NoModifier, 30)
            // 11111 is on several items: Cheeseburger is tapped.
            tryCompare(menu.scanChoice, "opened", true)
            mouseClick(findChild(menu.scanChoice.contentItem,
                                 "scanChoice_" + menu.scanChoice.names.indexOf("Cheeseburger")))
            tryCompare(menu.scanChoice, "visible", false)
            compare(cart.totalItems, 1)
            compare(cart.titleAt(0), "Cheeseburger - €5.00")

            // Another tab drops the page; the cart stays.
            mouseClick(findChild(page, "tabArticoli"))
            tryVerify(() => findChild(page, "posMenu") === null)
            compare(cart.totalItems, 1)
        }
    }
}
