import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

// The archive's cards as drawn from the rows of a search, the swipe to the
// left with its confirmation, and the preview handed to the page stack.
Item {
    id: top
    width: 480
    height: 640

    ScontriniViewModel { id: archive }

    ListModel {
        id: rows
        ListElement {
            idtrx: "T1"; numeroProgressivo: "0001-0001"; dataText: "01/12/2026 10:00:00"; tipoOperazione: "V"
            voided: false; statusText: "Vendita"; amountText: "€9.40"
        }
        ListElement {
            idtrx: "T2"; numeroProgressivo: "0001-0002"; dataText: "01/12/2026 11:00:00"; tipoOperazione: "V"
            voided: true; statusText: "Annullato"; amountText: "€4.50"
        }
        ListElement {
            idtrx: "T3"; numeroProgressivo: "0001-0003"; dataText: "01/12/2026 12:00:00"; tipoOperazione: "A"
            voided: false; statusText: "Rif: 0001-0002"; amountText: "€4.50"
        }
    }

    ReceiptList {
        id: list
        anchors.fill: parent
        model: rows
        viewModel: archive
    }

    SignalSpy { id: messages; target: list; signalName: "message" }

    Component {
        id: pageComponent
        ScontriniPage {}
    }
    StackView {
        id: stack
        width: 480
        height: 640
        visible: false
    }

    TestCase {
        name: "ReceiptList"
        when: windowShown

        function card(index) {
            list.positionViewAtIndex(index, ListView.Beginning)
            const item = list.itemAtIndex(index)
            verify(item, "row " + index)
            return item
        }

        function test_rows_data() {
            return [
                { tag: "sale", row: 0, check: true, v: true, a: false, struck: false,
                  numero: "N°: 0001-0001", status: "Vendita", amount: "€9.40" },
                { tag: "voided sale", row: 1, check: false, v: true, a: false, struck: true,
                  numero: "N°: 0001-0002", status: "Annullato", amount: "€4.50" },
                { tag: "void", row: 2, check: false, v: false, a: true, struck: false,
                  numero: "N°: 0001-0003", status: "Rif: 0001-0002", amount: "€4.50" }
            ]
        }
        function test_rows(data) {
            const item = card(data.row)
            compare(findChild(item, "receiptCheck").visible, data.check)
            compare(findChild(item, "receiptTipoV").visible, data.v)
            compare(findChild(item, "receiptTipoA").visible, data.a)
            compare(findChild(item, "receiptNumero").text, data.numero)
            compare(findChild(item, "receiptStatus").text, data.status)
            compare(findChild(item, "receiptAmount").text, data.amount)
            compare(findChild(item, "receiptData").text, rows.get(data.row).dataText)
            for (const name of ["receiptTipoV", "receiptTipoA", "receiptNumero", "receiptData", "receiptStatus", "receiptAmount"])
                compare(findChild(item, name).font.strikeout, data.struck, name)
            verify(Qt.colorEqual(findChild(item, "receiptTipoV").color, Theme.green))
            verify(Qt.colorEqual(findChild(item, "receiptTipoA").color, Theme.errorRed))
        }

        // A voided receipt or a void is refused at once, without the dialog.
        function test_refusedSwipeLeft_data() {
            return [
                { tag: "voided", row: 1, text: "Questo scontrino è già stato annullato." },
                { tag: "a void", row: 2, text: "Questo documento è un annullamento: non può essere annullato." }
            ]
        }
        function test_refusedSwipeLeft(data) {
            messages.clear()
            card(data.row).swiped(false)
            compare(messages.signalArguments[0][0], data.text)
            compare(messages.count, 1)
            verify(messages.signalArguments[0][1])
            compare(findChild(list, "voidConfirmation").visible, false)
        }

        // A real drag to the left opens the confirmation; "Annulla" closes it
        // and the card slides back.
        function test_dragLeftAsksAndCancelSlidesBack() {
            failOnWarning(/Binding loop/)
            const item = card(0)
            mouseDrag(item, item.width - 10, item.height / 2, -(item.width - 20), 0)
            const dialog = findChild(list, "voidConfirmation")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog, "voidConfirmationText").text, "Sei sicuro di voler eliminare questa ricevuta?")
            compare(dialog.title, "Conferma Eliminazione")
            compare(dialog.idtrx, "T1")
            mouseClick(findChild(dialog, "voidCancel"))
            tryCompare(dialog, "visible", false)
            tryCompare(item.swipe, "position", 0)
            compare(rows.count, 3)
        }

        function test_previewPushedWithItsProperties() {
            const page = createTemporaryObject(pageComponent, top,
                { navigator: stack, previewUrl: Qt.resolvedUrl("StubPreview.qml") })
            verify(page)
            stack.push(page)
            const receipt = { idtrx: "T1", numeroProgressivo: "0001-0001", data: "01/12/2026 10:00:00",
                              tipoOperazione: "V", ammontareComplessivo: 9.4 }
            page.showPreview(receipt, "{\"idtrx\":\"T1\"}", "Bar Centrale")
            tryCompare(stack, "depth", 2)
            const shown = stack.currentItem
            compare(shown.receipt.idtrx, "T1")
            compare(shown.receipt.ammontareComplessivo, 9.4)
            compare(shown.receipt.annulli, undefined)
            compare(shown.documentJson, "{\"idtrx\":\"T1\"}")
            compare(shown.companyName, "Bar Centrale")
            stack.clear()
        }
    }
}
