import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The dialog of unsent receipts over the stored queue.
Item {
    id: window
    width: 1280
    height: 800

    Component {
        id: dialogComponent
        UnsentReceiptsDialog {}
    }

    CartModel {
        id: cart
    }

    TestCase {
        name: "UnsentReceiptsDialog"
        when: windowShown

        property var dialog

        function entry(id, timestamp, items, method) {
            return JSON.stringify({id: id, timestamp: timestamp, cartItems: items, paymentMethod: method})
        }

        // The dialog reads the stored queue and "usaRT" when it opens.
        function openWith(entries, useRT) {
            TestPreferences.setBool("usaRT", useRT === true)
            TestPreferences.setStringList("unsent_receipts", entries)
            dialog = createTemporaryObject(dialogComponent, window)
            verify(dialog)
            dialog.open()
            tryCompare(dialog, "opened", true)
        }

        function child(name) {
            const item = findChild(dialog.contentItem, name) || findChild(dialog.header, name)
                         || findChild(dialog.footer, name)
            verify(item, name)
            return item
        }

        function row(i) {
            tryVerify(() => findChild(dialog.contentItem, "unsentRow_" + i) !== null, 5000, "unsentRow_" + i)
            return findChild(dialog.contentItem, "unsentRow_" + i)
        }

        function storedMethods() {
            return TestPreferences.stringList("unsent_receipts").map(text => JSON.parse(text).paymentMethod)
        }

        function cleanup() {
            TestPreferences.setStringList("unsent_receipts", [])
            TestPreferences.remove("usaRT")
            SaleCounter.refresh()
            cart.clear()
        }

        function test_emptyQueue() {
            openWith([])
            compare(child("unsentTitle").text, "Scontrini non inviati")
            const empty = child("unsentEmptyText")
            verify(empty.visible)
            compare(empty.text, "Nessun scontrino da inviare.")
            const sendAll = child("sendAllButton")
            verify(sendAll.visible)
            verify(!sendAll.enabled)
            compare(sendAll.opacity, 0.4)
            verify(!findChild(dialog.contentItem, "unsentRow_0"))

            mouseClick(child("unsentCloseButton"))
            tryCompare(dialog, "visible", false)
        }

        function test_rows() {
            openWith([entry("1733232000000", "2025-03-05T14:07:09.123", [{name: "Acqua", prices: [1.0, 1.0]}],
                            "Contanti"),
                      entry("1733232000001", "2025-03-06T09:00:00.000",
                            [{name: "Panino", prices: [4.5]}, {name: "Cola", prices: [2.25]}], "Bonifico")])
            verify(!child("unsentEmptyText").visible)
            const sendAll = child("sendAllButton")
            compare(sendAll.text, "Invia tutti")
            verify(sendAll.enabled)
            compare(sendAll.opacity, 1)

            const first = row(0)
            compare(findChild(first, "unsentTotal").text, "€2.00")
            compare(findChild(first, "unsentTimestamp").text, "2025-03-05 14:07:09.123")
            compare(findChild(first, "unsentPaymentChoice").displayText, "Contanti")
            verify(findChild(first, "unsentPrintButton").visible)
            const second = row(1)
            compare(findChild(second, "unsentTotal").text, "€6.75")
            compare(findChild(second, "unsentTimestamp").text, "2025-03-06 09:00:00.000")
            // A method the drop-down does not offer shows nothing.
            const choice = findChild(second, "unsentPaymentChoice")
            compare(choice.displayText, "")
            compare(choice.model, ["Contanti", "Elettronico", "Ticket"])

            // Choosing is stored at once and shown in the row.
            verify(choice.choose("Ticket"))
            compare(storedMethods(), ["Contanti", "Ticket"])
            tryCompare(findChild(row(1), "unsentPaymentChoice"), "displayText", "Ticket")
            verify(findChild(row(0), "unsentPaymentChoice").choose("Elettronico"))
            compare(storedMethods(), ["Elettronico", "Ticket"])
            tryCompare(findChild(row(0), "unsentPaymentChoice"), "displayText", "Elettronico")
        }

        function test_restorePutsTheSaleBackIntoTheCart() {
            openWith([entry("1", "2025-03-05T14:07:09.123", [{name: "Acqua", prices: [1.0, 1.0]}], "Contanti"),
                      entry("2", "2025-03-05T15:00:00.000", [{name: "Cola", prices: [2.5]}], "Elettronico")])
            mouseClick(findChild(row(1), "unsentRestoreButton"))
            tryCompare(dialog, "visible", false)
            compare(cart.titleAt(0), "Cola - €2.50")
            compare(cart.totalItems, 1)
            compare(SaleCounter.unsentCount, 1)
            compare(storedMethods(), ["Contanti"])

            // Opened again, the dialog shows what is left.
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(findChild(row(0), "unsentTotal").text, "€2.00")
            verify(!findChild(dialog.contentItem, "unsentRow_1"))

            // One flow at a time: while a "Salva" waits for its payment the
            // queue cannot be sent.
            const sendAll = child("sendAllButton")
            verify(sendAll.enabled)
            SaleCounter.saveToQueue()
            tryCompare(SaleCounter, "busy", true)
            verify(!sendAll.enabled)
            compare(sendAll.opacity, 0.4)
            SaleCounter.answerPayment("")
            tryCompare(SaleCounter, "busy", false)
            verify(sendAll.enabled)
            compare(cart.totalItems, 1)
        }

        function test_aChangeKeepsTheScrollPosition() {
            const entries = []
            for (let i = 0; i < 14; ++i)
                entries.push(entry(String(i), "2025-03-05T14:07:09.123", [{name: "Acqua", prices: [1.0 + i]}],
                                   "Contanti"))
            openWith(entries)
            const list = child("unsentList")
            verify(list.contentHeight > list.height)
            list.contentY = list.contentHeight - list.height
            const bottom = list.contentY
            verify(findChild(row(13), "unsentPaymentChoice").choose("Elettronico"))
            compare(storedMethods()[13], "Elettronico")
            tryCompare(findChild(row(13), "unsentPaymentChoice"), "displayText", "Elettronico")
            compare(list.contentY, bottom)
        }

        // A week offline: the rows in view are made, not one per sale, and a
        // sale leaving the queue takes its own row only.
        function test_longQueue() {
            const entries = []
            for (let i = 0; i < 3000; ++i)
                entries.push(entry(String(i), "2025-03-05T14:07:09.123", [{name: "Acqua", prices: [1.0 + i]}],
                                   "Contanti"))
            openWith(entries)
            compare(SaleCounter.unsentCount, 3000)
            compare(findChild(row(0), "unsentTotal").text, "€1.00")
            const list = child("unsentList")
            compare(list.count, 3000)
            const made = () => {
                let n = 0
                for (let i = 0; i < 3000; ++i)
                    if (findChild(list, "unsentRow_" + i))
                        ++n
                return n
            }
            verify(made() > 0 && made() < 40, "rows made: " + made())

            list.positionViewAtIndex(2000, ListView.Beginning)
            compare(findChild(row(2000), "unsentTotal").text, "€2001.00")
            const y = list.contentY
            // The sale in view goes back into the cart; the rows after it move up.
            mouseClick(findChild(row(2000), "unsentRestoreButton"))
            tryCompare(dialog, "visible", false)
            compare(cart.titleAt(0), "Acqua - €2001.00")
            compare(SaleCounter.unsentCount, 2999)
            compare(list.count, 2999)
            compare(list.contentY, y)
            compare(findChild(row(2000), "unsentTotal").text, "€2002.00")
            compare(storedMethods().length, 2999)
        }

        function test_noSendingWithTheRtPrinter() {
            openWith([entry("1", "2025-03-05T14:07:09.123", [{name: "Acqua", prices: [1.0]}], "Contanti")], true)
            verify(!child("sendAllButton").visible)
            verify(findChild(row(0), "unsentPrintButton").visible)
            verify(findChild(row(0), "unsentRestoreButton").enabled)
        }
    }
}
