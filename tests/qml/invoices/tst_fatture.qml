import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The invoice page as drawn: the search tabs, the result cards with their
// swipes, the transmitted invoices with their state colours and details,
// and the invoice preview's rows.
Item {
    id: top
    width: 600
    height: 800

    FattureViewModel { id: fatture }

    ListModel {
        id: emesse
        ListElement {
            idFattura: "F11"; titolo: "Rossi SRL"; numeroFattura: "11"; dataFattura: "2026-12-01"
            imponibile: "100.00"; imposta: "22.00"
        }
        ListElement {
            idFattura: "F10"; titolo: "Bianchi SPA"; numeroFattura: "10"; dataFattura: "2026-11-30"
            imponibile: "50.00"; imposta: "11.00"
        }
    }

    FatturaListInviate {
        id: list
        width: 600
        height: 400
        model: emesse
        viewModel: fatture
    }
    SignalSpy { id: deletions; target: list; signalName: "deleted" }

    Component {
        id: trasmesseComponent
        FattureTrasmesseTab { width: 600; height: 800 }
    }
    Component {
        id: pageComponent
        FatturePage { width: 600; height: 800 }
    }
    Component {
        id: previewComponent
        AnteprimaScreenFatturaInviata { width: 600; height: 800 }
    }
    AnteprimaFatturaModel { id: rows }

    // A lot of two bodies; the second has no Causale and no total.
    readonly property string lot: '<?xml version="1.0" encoding="UTF-8"?>'
        + '<p:FatturaElettronica xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2">'
        + '<FatturaElettronicaHeader><CedentePrestatore><DatiAnagrafici><Anagrafica>'
        + '<Denominazione>Fornitore SRL</Denominazione></Anagrafica></DatiAnagrafici></CedentePrestatore>'
        + '</FatturaElettronicaHeader>'
        + '<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Data>2026-12-01</Data>'
        + '<Numero>7</Numero><ImportoTotaleDocumento>12.20</ImportoTotaleDocumento><Causale>Fornitura</Causale>'
        + '</DatiGeneraliDocumento></DatiGenerali><DatiBeniServizi><DettaglioLinee><Descrizione>Caffè</Descrizione>'
        + '<Quantita>2.00</Quantita><PrezzoUnitario>5.00</PrezzoUnitario><PrezzoTotale>10.00</PrezzoTotale>'
        + '<AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee><DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA>'
        + '<ImponibileImporto>10.00</ImponibileImporto><Imposta>2.20</Imposta></DatiRiepilogo></DatiBeniServizi>'
        + '</FatturaElettronicaBody>'
        + '<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Numero>8</Numero>'
        + '</DatiGeneraliDocumento></DatiGenerali></FatturaElettronicaBody></p:FatturaElettronica>'

    TestCase {
        name: "Fatture"
        when: windowShown

        // The tab asks the portal for the states as it loads (and again after
        // a delete): the test ends once those questions are answered, so that
        // no portal operation is left waiting for its turn when the program
        // ends.
        function settle(tab) {
            tryCompare(tab.viewModel, "refreshing", false, 30000)
        }

        function card(index) {
            list.positionViewAtIndex(index, ListView.Beginning)
            const item = list.itemAtIndex(index)
            verify(item, "row " + index)
            return item
        }

        function test_resultCard() {
            const item = card(0)
            compare(findChild(item, "fatturaTitolo").text, "Rossi SRL")
            compare(findChild(item, "fatturaTitolo").font.bold, true)
            compare(findChild(item, "fatturaNumero").text, "Numero Fattura: 11")
            compare(findChild(item, "fatturaData").text, "Data: 2026-12-01")
            compare(findChild(item, "fatturaImponibile").text, "Imponibile: 100.00")
            compare(findChild(item, "fatturaImposta").text, "Imposta: 22.00")
            compare(findChild(item, "fatturaImporto").text, "€100.00")
        }

        // Dragged left: the question says the portal keeps the invoice;
        // "Annulla" brings the card back, "Elimina" takes it off the list.
        function test_swipeLeftAsksBeforeHiding() {
            const item = card(1)
            item.swipe.open(SwipeDelegate.Right)
            item.swiped(false)
            const dialog = findChild(list, "removeConfirmation")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Conferma Eliminazione")
            compare(findChild(dialog, "removeConfirmationText").text,
                    "Sei sicuro di voler eliminare questa fattura dalla lista (non dal portale)?")
            findChild(dialog, "removeCancel").clicked()
            tryCompare(dialog, "opened", false)
            tryCompare(item.swipe, "position", 0)
            compare(deletions.count, 0)

            tryCompare(dialog, "visible", false)
            item.swipe.open(SwipeDelegate.Right)
            item.swiped(false)
            tryCompare(dialog, "opened", true)
            findChild(dialog, "removeConfirm").clicked()
            tryCompare(dialog, "opened", false)
            compare(deletions.count, 1)
            compare(deletions.signalArguments[0][0], "F10")

            // The row leaves the list (as the search results' model drops
            // it): the card goes, and the background it slid over with it.
            const background = item.swipe.rightItem
            verify(background)
            compare(background.objectName, "deleteBackground")
            const row = emesse.get(1)
            const copy = { idFattura: row.idFattura, titolo: row.titolo, numeroFattura: row.numeroFattura,
                           dataFattura: row.dataFattura, imponibile: row.imponibile, imposta: row.imposta }
            emesse.remove(1)
            tryVerify(() => background === null || background.objectName === undefined,
                      5000, "the swipe background outlives its card")
            emesse.insert(1, copy)
        }

        function test_statoColor_data() {
            return [
                { tag: "in elaborazione", stato: " In elaborazione ", color: Theme.amber },
                { tag: "consegnata", stato: "Consegnata", color: Theme.green },
                { tag: "non consegnata", stato: "Non consegnata", color: Theme.green },
                { tag: "scartata", stato: "SCARTATA", color: Theme.redAccent },
                { tag: "inviata", stato: "Inviata", color: Theme.grey500 },
                { tag: "empty", stato: "", color: Theme.grey500 }
            ]
        }
        function test_statoColor(data) {
            const tab = createTemporaryObject(trasmesseComponent, top)
            compare(Qt.colorEqual(tab.getStatoColor(data.stato), data.color), true, data.stato)
            settle(tab)
        }

        // Stored invoices drawn as cards in their state colour; a card
        // opens the details, whose delete asks first.
        function test_trasmesseCards() {
            TestPreferences.setString("fatture_trasmesse", JSON.stringify([
                { idFattura: "1", denominazioneEmittente: "Bar Sport", denominazioneCliente: "Rossi",
                  numeroFattura: "1", dataFattura: "2026-12-01", imponibile: "10.00", imposta: "2.20",
                  stato: "Consegnata" },
                { idFattura: "2", denominazioneEmittente: "Bar Sport", denominazioneCliente: "Verdi",
                  numeroFattura: "2", dataFattura: "2026-12-02", imponibile: "5.00", imposta: "1.10",
                  stato: "Scartata" }
            ]))
            const tab = createTemporaryObject(trasmesseComponent, top)
            tryCompare(tab.viewModel, "loading", false, 30000)
            const view = findChild(tab, "trasmesseList")
            tryCompare(view, "count", 2)
            const first = view.itemAtIndex(0)
            compare(findChild(first, "trasmessaTitolo").text, "Fattura 1 - Rossi")
            compare(findChild(first, "trasmessaData").text, "Data: 2026-12-01  •  ")
            compare(findChild(first, "trasmessaStato").text, "Consegnata")
            verify(Qt.colorEqual(findChild(first, "trasmessaBorder").border.color, Theme.green))
            waitForRendering(view)
            const second = view.itemAtIndex(1)
            verify(Qt.colorEqual(findChild(second, "trasmessaStato").color, Theme.redAccent))
            compare(findChild(tab, "trasmesseEmpty").visible, false)

            second.clicked()
            const preview = findChild(tab, "fatturaPreview")
            tryCompare(preview, "opened", true)
            compare(findChild(preview, "previewTitolo").text, "Fattura 2")
            compare(findChild(preview, "previewCliente").text, "Verdi")
            compare(findChild(preview, "previewImponibile").value, "5.00 €")
            // A tap outside does not close it.
            mouseClick(top, 5, 5)
            compare(preview.opened, true)
            findChild(preview, "previewDelete").clicked()
            const question = findChild(preview, "deleteConfirmation")
            tryCompare(question, "opened", true)
            compare(question.title, "Conferma eliminazione")
            compare(findChild(question, "deleteConfirmationText").text,
                    "Vuoi davvero eliminare la fattura \"2\" dalle fatture trasmesse?")
            findChild(question, "deleteConfirm").clicked()
            tryCompare(preview, "opened", false)
            tryCompare(view, "count", 1)
            compare(JSON.parse(TestPreferences.string("fatture_trasmesse")).length, 1)
            TestPreferences.remove("fatture_trasmesse")
            settle(tab)
        }

        // Opened from the page's tab, as the shop keeper does: the stored
        // invoice is drawn as a card, even when the portal cannot be asked.
        function test_trasmesseOpenedFromThePage() {
            TestPreferences.setString("fatture_trasmesse", JSON.stringify([
                { idFattura: "3", denominazioneEmittente: "Bar Sport", denominazioneCliente: "Neri",
                  numeroFattura: "3", dataFattura: "2026-12-03", imponibile: "8.00", imposta: "1.76",
                  stato: "In elaborazione" }
            ]))
            failOnWarning(/Component is not ready/)
            const page = createTemporaryObject(pageComponent, top)
            mouseClick(findChild(page, "tabTrasmesse"))
            const loader = findChild(page, "trasmesseLoader")
            tryVerify(() => loader.item !== null)
            tryCompare(loader.item.viewModel, "loading", false, 30000)
            const view = findChild(loader.item, "trasmesseList")
            tryCompare(view, "count", 1)
            tryVerify(() => view.itemAtIndex(0) !== null, 5000, "the card is drawn")
            compare(findChild(view.itemAtIndex(0), "trasmessaTitolo").text, "Fattura 3 - Neri")

            // An invoice recorded while another tab is shown is there on return.
            mouseClick(findChild(page, "tabRicevute"))
            const stored = JSON.parse(TestPreferences.string("fatture_trasmesse"))
            stored.push({ idFattura: "4", denominazioneEmittente: "Bar Sport", denominazioneCliente: "Gialli",
                          numeroFattura: "4", dataFattura: "2026-12-04", imponibile: "1.00", imposta: "0.22",
                          stato: "In elaborazione" })
            TestPreferences.setString("fatture_trasmesse", JSON.stringify(stored))
            mouseClick(findChild(page, "tabTrasmesse"))
            tryCompare(view, "count", 2)
            TestPreferences.remove("fatture_trasmesse")
        }

        function test_trasmesseEmpty() {
            TestPreferences.remove("fatture_trasmesse")
            const tab = createTemporaryObject(trasmesseComponent, top)
            tryCompare(tab.viewModel, "loading", false, 30000)
            tryCompare(findChild(tab, "trasmesseEmpty"), "visible", true)
            compare(findChild(tab, "trasmesseEmpty").text, "Nessuna fattura trasmessa")
            settle(tab)
        }

        // The lot's two bodies one after another; absent elements leave
        // their rows out.
        function test_previewRows() {
            compare(rows.loadXml(top.lot, true, "Bar Sport"), "")
            compare(rows.bodies, 2)
            const screen = createTemporaryObject(previewComponent, top, { model: rows })
            const view = findChild(screen, "anteprimaFatturaRows")
            tryCompare(view, "count", rows.count)
            const texts = []
            for (let i = 0; i < view.count; ++i) {
                view.positionViewAtIndex(i, ListView.Contain)
                const item = view.itemAtIndex(i)
                verify(item, "row " + i)
                const label = findChild(item, "anteprimaRowText")
                const value = findChild(item, "anteprimaRowValue")
                if (item.kind === "info")
                    texts.push(label.text + "=" + value.text)
                else if (item.kind !== "divider")
                    texts.push(item.kind + ":" + label.text)
            }
            const second = texts.lastIndexOf("heading:Fornitore SRL")
            verify(second > 0)
            compare(texts.slice(0, second), [
                "heading:Fornitore SRL", "section:Dati generali documento:", "Numero=7", "Data=2026-12-01",
                "Causale=Fornitura", "Totale=€12.20", "section:Dettaglio beni e servizi:", "title:Caffè",
                "Quantità=2.00", "Prezzo unitario=€5.00", "Totale=€10.00", "Aliquota IVA=22.00%",
                "section:Riepilogo IVA:", "Aliquota IVA=22.00%", "Imponibile=€10.00", "Imposta=€2.20",
                "section:Dati pagamento:", "footer:Grazie per il tuo acquisto!"])
            compare(texts.slice(second), [
                "heading:Fornitore SRL", "section:Dati generali documento:", "Numero=8",
                "section:Dettaglio beni e servizi:", "section:Riepilogo IVA:", "section:Dati pagamento:",
                "footer:Grazie per il tuo acquisto!"])
        }

        function test_signedFileRefused() {
            const text = rows.loadXml("MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBglghkgBZQMEAgEFADCABgkqhkiG9w0BBwGggCSA",
                                      false, "Bar Sport")
            verify(text.indexOf(".p7m") >= 0, text)
            compare(rows.count, 0)
        }

        // The page: three tabs, the empty result text, and the one message
        // bar for a search without dates.
        function test_page() {
            const page = createTemporaryObject(pageComponent, top)
            const tabs = findChild(page, "fattureTabs")
            compare(tabs.count, 3)
            compare(findChild(page, "tabRicevute").text, "Ricevute")
            compare(findChild(page, "tabEmesse").text, "Emesse")
            compare(findChild(page, "tabTrasmesse").text, "Trasmesse")
            compare(findChild(page, "ricevuteStartDate").text, "Data Inizio")
            compare(findChild(page, "ricevuteEndDate").text, "Data Fine")
            tryCompare(findChild(page, "ricevuteEmpty"), "visible", true)
            compare(findChild(page, "ricevuteEmpty").text, "Nessuna fattura trovata.")
            mouseClick(findChild(page, "ricevuteSearch"))
            const bar = findChild(page, "messageBar")
            tryCompare(bar, "visible", true)
            compare(bar.text, "Seleziona entrambe le date")
            compare(bar.error, false)
        }
    }
}
