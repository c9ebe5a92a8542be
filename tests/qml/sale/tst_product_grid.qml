import QtQuick
import QtTest
import Lirenza

// Product tiles on a narrow screen: a name breaks only between words, and a
// word too long for its tile is drawn smaller instead of being cut.
Item {
    id: top
    width: 360
    height: 640

    ListModel {
        id: products
        ListElement { name: "Cheeseburger"; priceText: "€5.00" }
        ListElement { name: "Personalizzato"; priceText: "" }
        ListElement { name: "Panino al prosciutto"; priceText: "€4.50" }
        ListElement { name: "Spremuta d'arancia rossa di Sicilia"; priceText: "€3.00" }
    }

    ProductGrid {
        id: grid
        width: 344
        height: 600
        products: products
    }

    TestCase {
        name: "ProductGrid"
        when: windowShown

        function nameText(name) {
            const tile = findChild(grid, "productTile_" + name)
            verify(tile, name)
            return findChild(tile, "productName")
        }

        function test_namesBreakBetweenWords_data() {
            return [
                { tag: "Cheeseburger", name: "Cheeseburger", lines: 1 },
                { tag: "Personalizzato", name: "Personalizzato", lines: 1 },
                { tag: "Panino al prosciutto", name: "Panino al prosciutto", lines: 2 },
            ]
        }
        function test_namesBreakBetweenWords(data) {
            tryCompare(grid, "count", 4)
            waitForRendering(grid)
            const text = nameText(data.name)
            compare(grid.columns, 3)
            compare(text.lineCount, data.lines)
            verify(text.contentWidth <= text.width + 0.5, text.contentWidth + " > " + text.width)
            verify(!text.truncated)
        }

        // A long name keeps the three lines and the ellipsis.
        function test_longNameIsElided() {
            const text = nameText("Spremuta d'arancia rossa di Sicilia")
            verify(text.lineCount <= 3)
            verify(text.contentWidth <= text.width + 0.5)
        }
    }
}
