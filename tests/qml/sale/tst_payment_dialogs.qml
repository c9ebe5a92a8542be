import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The payment dialogs of checkout: every opening gets exactly one answer.
Item {
    id: window
    width: 1280
    height: 800

    Component {
        id: paymentComponent
        PaymentDialog {}
    }
    Component {
        id: rtComponent
        RtPaymentDialog {}
    }
    // Where a phone's dialog is laid out.
    Item {
        id: phone
        width: 360
        height: 640
    }

    CartModel {
        id: cart
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "answered"
        }
    }

    TestCase {
        id: test
        name: "PaymentDialogs"
        when: windowShown

        property var dialog
        property var answers

        function open(component, kind, total) {
            dialog = createTemporaryObject(component, window)
            verify(dialog)
            answers = createTemporaryObject(spyComponent, test, {target: dialog})
            if (kind === undefined)
                dialog.ask()
            else
                dialog.ask(kind, total)
            tryCompare(dialog, "opened", true)
        }

        function child(parent, name) {
            const item = findChild(parent.contentItem, name)
            verify(item, name)
            return item
        }

        // The dialog has closed and answered exactly once.
        function answerOf(d) {
            tryCompare(d, "visible", false)
            tryCompare(answers, "count", 1)
            wait(0)
            compare(answers.count, 1)
            return answers.signalArguments[0][0]
        }

        function dismiss(how) {
            if (how === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(window, 4, 4)
        }

        function test_paymentTile_data() {
            return [
                {tag: "Contanti", tile: "paymentTilePC", code: "PC"},
                {tag: "Elettronico", tile: "paymentTilePE", code: "PE"},
                {tag: "Ticket", tile: "paymentTileTR", code: "TR"}
            ]
        }
        function test_paymentTile(data) {
            open(paymentComponent)
            const tile = child(dialog, data.tile)
            compare(tile.text, data.tag)
            compare(tile.width, 300)
            compare(tile.height, 300)
            // A second tap while the dialog closes gives no second answer.
            mouseClick(tile)
            mouseClick(tile)
            compare(answerOf(dialog), data.code)
        }

        function test_paymentDismissed_data() {
            return [{tag: "escape"}, {tag: "outside"}]
        }
        function test_paymentDismissed(data) {
            open(paymentComponent)
            dismiss(data.tag)
            compare(answerOf(dialog), "")

            // The next opening starts afresh.
            answers.clear()
            dialog.ask()
            tryCompare(dialog, "opened", true)
            mouseClick(child(dialog, "paymentTilePE"))
            compare(answerOf(dialog), "PE")
        }

        function test_rtTile_data() {
            return [
                {tag: "epson cash", kind: "epson", tile: "rtCashTile", answer: "1T"},
                {tag: "epson card", kind: "epson", tile: "rtCardTile", answer: "3T"},
                {tag: "edit card", kind: "edit", tile: "rtCardTile", answer: "2T"}
            ]
        }
        function test_rtTile(data) {
            open(rtComponent, data.kind, 12.5)
            compare(dialog.height, window.height / 2)
            mouseClick(child(dialog, data.tile))
            compare(answerOf(dialog), data.answer)
        }

        function test_rtDismissed_data() {
            return [{tag: "escape"}, {tag: "outside"}]
        }
        function test_rtDismissed(data) {
            open(rtComponent, "epson", 3)
            dismiss(data.tag)
            compare(answerOf(dialog), "")
        }

        // On a phone the three tiles fill the dialog's width without
        // scrolling, and their labels are readable and inside the tile.
        function test_phoneTiles() {
            dialog = createTemporaryObject(paymentComponent, window, {parent: phone})
            answers = createTemporaryObject(spyComponent, test, {target: dialog})
            dialog.ask()
            tryCompare(dialog, "opened", true)
            verify(dialog.compact)
            const tiles = dialog.contentItem
            verify(tiles.contentWidth <= tiles.width + 0.5, tiles.contentWidth + " > " + tiles.width)
            for (const code of ["PC", "PE", "TR"]) {
                const tile = child(dialog, "paymentTile" + code)
                verify(tile.width >= 90, tile.width)
                const label = findChild(tile, "paymentTileLabel")
                verify(label.font.pixelSize >= 13, label.font.pixelSize)
                verify(label.contentWidth <= tile.width - 8 + 0.5, code + " " + label.contentWidth)
            }
            keyClick(Qt.Key_Escape)
            compare(answerOf(dialog), "")
        }

        function test_receivedAmountTiles() {
            open(rtComponent, "edit", 12.5)
            mouseClick(child(dialog, "rtCashTile"))
            const received = dialog.receivedAmountDialog
            tryCompare(received, "opened", true)
            compare(received.title, "Seleziona Importo Ricevuto")
            const amounts = [1, 2, 5, 10, 15, 20, 25, 35, 40, 45, 50, 100, 200]
            let previous = null
            for (const euros of amounts) {
                const tile = child(received, "receivedAmountTile_" + euros)
                compare(tile.text, "€" + euros)
                compare(tile.width, 100)
                compare(tile.height, 100)
                // Shown in this order, wrapping onto a new row.
                if (previous)
                    verify(tile.y > previous.y || (tile.y === previous.y && tile.x > previous.x), euros)
                previous = tile
            }
            verify(!findChild(received.contentItem, "receivedAmountTile_30"))

            // Dismissing it leaves the payment open: the card still answers.
            keyClick(Qt.Key_Escape)
            tryCompare(received, "visible", false)
            verify(dialog.opened)
            compare(answers.count, 0)
            mouseClick(child(dialog, "rtCardTile"))
            compare(answerOf(dialog), "2T")
        }

        function test_change_data() {
            return [
                {tag: "change due", euros: 20, total: 12.5, text: "€7.50"},
                {tag: "short of the total", euros: 10, total: 12.5, text: "€-2.50"},
                {tag: "exact, summed in floating point", euros: 1, total: 0.1 + 0.2 + 0.7, text: "€0.00"},
                {tag: "a hair over", euros: 10, total: 10.000000000000002, text: "€0.00"}
            ]
        }
        function test_change(data) {
            open(rtComponent, "edit", data.total)
            mouseClick(child(dialog, "rtCashTile"))
            const received = dialog.receivedAmountDialog
            tryCompare(received, "opened", true)
            mouseClick(child(received, "receivedAmountTile_" + data.euros))
            const change = dialog.changeDialog
            tryCompare(change, "opened", true)
            verify(!received.visible)
            compare(child(change, "changeAmount").text, data.text)
            compare(answers.count, 0)
            verify(dialog.visible)
            const confirm = child(change, "changeConfirmButton")
            compare(confirm.text, "Conferma")
            mouseClick(confirm)
            tryCompare(change, "visible", false)
            compare(answerOf(dialog), "1T")
        }

        // Puts one queued sale's units into the cart, as the queue dialog's
        // restore does: the cart the cash is handed over for.
        function fillCart(prices) {
            cart.clear()
            const sale = {id: "1", timestamp: "2026-03-05T10:00:00.000",
                          cartItems: [{name: "Articolo", prices: prices}], paymentMethod: "Contanti"}
            TestPreferences.setStringList("unsent_receipts", [JSON.stringify(sale)])
            SaleCounter.refresh()
            SaleCounter.restoreReceipt(0)
            tryCompare(cart, "totalItems", prices.length)
        }

        // "Contanti: importo ricevuto…": the change is the cash handed over
        // minus what a cash customer pays (the cart rounded to 5 cents);
        // "Conferma" pays cash, and the amount handed over goes nowhere.
        function test_cashReceivedButton_data() {
            return [
                {tag: "rounded up", prices: [1.2, 1.2, 4.5, 1.5, 0.99], euros: 10, text: "€0.60"},
                {tag: "rounded down", prices: [5.72], euros: 10, text: "€4.30"},
                {tag: "half way, away from zero", prices: [5.725], euros: 20, text: "€14.25"},
                {tag: "exact", prices: [2.5, 2.5], euros: 5, text: "€0.00"},
                {tag: "short of the total", prices: [12.5], euros: 10, text: "€-2.50"},
                {tag: "a large note", prices: [0.99], euros: 200, text: "€199.00"}
            ]
        }
        function test_cashReceivedButton(data) {
            fillCart(data.prices)
            open(paymentComponent)
            const button = findChild(dialog.footer, "cashReceivedButton")
            verify(button)
            compare(button.text, "Contanti: importo ricevuto…")
            mouseClick(button)
            const received = dialog.receivedAmountDialog
            compare(received.objectName, "cashReceivedDialog")
            tryCompare(received, "opened", true)
            mouseClick(child(received, "receivedAmountTile_" + data.euros))
            const change = dialog.changeDialog
            compare(change.objectName, "cashChangeDialog")
            tryCompare(change, "opened", true)
            compare(child(change, "changeAmount").text, data.text)
            compare(answers.count, 0)
            mouseClick(child(change, "changeConfirmButton"))
            compare(answerOf(dialog), "PC")
            compare(cart.totalItems, data.prices.length) // the cart is for the sale to take
            cart.clear()
            TestPreferences.setStringList("unsent_receipts", [])
            SaleCounter.refresh()
        }
    }
}
