import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

// The preview of an archived document as the receipt list opens it: every
// row's text, for a cash sale and for a void.
Item {
    id: window
    width: 600
    height: 1000

    readonly property string cashDocument: JSON.stringify({
        datiTrasmissione: { formato: "DCW10" },
        documentoCommerciale: {
            cfCessionarioCommittente: "ABCD1234",
            ammontareComplessivo: "9.39000000",
            elementiContabili: [
                { descrizioneProdotto: "Caffè", totale: "1.20000000", importoIVA: "0.10909091" },
                { descrizioneProdotto: "Caffè", totale: "1.20000000", importoIVA: "0.10909091" },
                { descrizioneProdotto: "Panino", totale: "4.50000000", importoIVA: "0.81147541" },
                { descrizioneProdotto: "Acqua minerale", totale: "0.99000000", importoIVA: "0.17852459" },
                { descrizioneProdotto: "Giornale", totale: "1.50000000", importoIVA: "0.00000000" }
            ],
            vendita: [
                { tipo: "PC", importo: "9.40" }, { tipo: "PE", importo: "0.00" }, { tipo: "TR", importo: "0.00" },
                { tipo: "NR_EF", importo: "0.00" }, { tipo: "NR_PS", importo: "0.00" }, { tipo: "NR_CS", importo: "0.00" }
            ]
        }
    })

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item { objectName: "receiptList" }
    }

    Component {
        id: screenComponent
        AnteprimaScreen {}
    }

    TestCase {
        name: "Anteprima"
        when: windowShown

        function cleanup() {
            while (stack.depth > 1)
                stack.pop(null, StackView.Immediate)
        }

        function open(receipt, documentJson) {
            const screen = stack.push(screenComponent, {
                receipt: receipt, documentJson: documentJson, companyName: "Bar Sport"
            }, StackView.Immediate)
            verify(screen)
            return screen
        }

        function text(screen, name) {
            const item = findChild(screen, name)
            verify(item, name)
            return item.visible ? item.text : "<hidden>"
        }

        function test_cashSaleRows() {
            const screen = open({
                idtrx: "151000001", numeroProgressivo: "DCW2025/5111-0001", data: "2025-03-31 10:15:00",
                tipoOperazione: "V", annulli: undefined, ammontareComplessivo: 9.39
            }, window.cashDocument)
            compare(text(screen, "anteprimaTitleBar"), "Anteprima Documento")
            compare(text(screen, "anteprimaCompany"), "Bar Sport")
            compare(text(screen, "anteprimaHeading"), "STAMPA di RIEPILOGO")
            compare(text(screen, "anteprimaKind"), "di vendita o prestazione")
            compare(text(screen, "anteprimaDate"), "Data: 2025-03-31")
            compare(text(screen, "anteprimaNumber"), "Numero: DCW2025/5111-0001")
            compare(text(screen, "anteprimaLinesHeading"), "Dettagli acquisto:")
            const expectedLines = [["Caffè", "1.20 EUR"], ["Caffè", "1.20 EUR"], ["Panino", "4.50 EUR"],
                                   ["Acqua minerale", "0.99 EUR"], ["Giornale", "1.50 EUR"]]
            for (let i = 0; i < expectedLines.length; ++i) {
                const row = findChild(screen, "anteprimaLine" + i)
                verify(row, "line " + i)
                compare([text(row, "anteprimaLineDescription"), text(row, "anteprimaLineAmount")], expectedLines[i])
            }
            verify(!findChild(screen, "anteprimaLine5"))
            compare(text(screen, "anteprimaTotal"), "Totale: 9.39 EUR")
            compare(text(screen, "anteprimaVat"), "di cui IVA: 1.21 EUR")
            verify(findChild(screen, "anteprimaRoundingRow").visible)
            compare(text(screen, "anteprimaRoundingLabel"), "Arr. DL N50-17 D")
            compare(text(screen, "anteprimaRounding"), "+0.01 EUR")
            compare(text(screen, "anteprimaPaid"), "Importo pagato: 9.40 EUR")
            compare(text(screen, "anteprimaPayment"), "Pagamento: Contanti")
            compare(text(screen, "anteprimaReference"), "<hidden>")
            compare(text(screen, "anteprimaLottery"), "Codice Lotteria: ABCD1234")
            compare([0, 1, 2, 3].map(i => text(screen, "anteprimaFooter" + i)),
                    ["Documento commerciale generato mediante", "procedura web dell'Agenzia delle Entrate",
                     "in conformità all\u2019art. 2, comma 3", "del D.Lgs. n.127/2015"])
            // The paper card: 400 wide, centred, black border, rounded.
            const paper = findChild(screen, "anteprimaPaper")
            compare(paper.width, 400)
            compare(paper.border.color, Qt.color("black"))
            verify(paper.radius > 0)
            fuzzyCompare(paper.x + paper.width / 2, screen.width / 2, 1)

            mouseClick(findChild(screen, "anteprimaBackButton"))
            compare(stack.depth, 1)
            compare(stack.currentItem.objectName, "receiptList")
        }

        function test_voidRows() {
            const voidDocument = JSON.stringify({
                documentoCommerciale: { ammontareComplessivo: "9.39000000", elementiContabili: [] }
            })
            const screen = open({
                idtrx: "151000002", numeroProgressivo: "DCW2025/5111-0002", data: "2025-04-01T09:00:00",
                tipoOperazione: "A", annulli: "DCW2025/5111-0001", ammontareComplessivo: 9.39
            }, voidDocument)
            compare(text(screen, "anteprimaKind"), "di annullamento")
            compare(text(screen, "anteprimaDate"), "Data: 2025-04-01T09:00:00")
            compare(text(screen, "anteprimaLinesHeading"), "<hidden>")
            verify(!findChild(screen, "anteprimaLine0"))
            compare(text(screen, "anteprimaTotal"), "Totale: 9.39 EUR")
            compare(text(screen, "anteprimaVat"), "<hidden>")
            verify(!findChild(screen, "anteprimaRoundingRow").visible)
            compare(text(screen, "anteprimaPaid"), "Importo pagato: 0.00 EUR")
            compare(text(screen, "anteprimaPayment"), "Pagamento: Non specificato")
            compare(text(screen, "anteprimaReference"), "Rif.: DCW2025/5111-0001")
            compare(text(screen, "anteprimaLottery"), "<hidden>")
        }

        function test_voidedSaleShowsNoReference() {
            const screen = open({
                idtrx: "151000001", numeroProgressivo: "DCW2025/5111-0001", data: "2025-03-31",
                tipoOperazione: "V", annulli: "A", ammontareComplessivo: 9.39
            }, window.cashDocument)
            compare(text(screen, "anteprimaKind"), "di vendita o prestazione")
            compare(text(screen, "anteprimaReference"), "<hidden>")
        }
    }
}
