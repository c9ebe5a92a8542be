import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The takings actions of the home screen: details, the daily close and the
// sold-items page.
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
    Component {
        id: incassiComponent
        IncassiPage {
            width: window.width
            height: window.height
        }
    }

    TestCase {
        id: test
        name: "Takings"
        when: windowShown

        function init() {
            TestPreferences.setString("printerPort", "Nessuna") // summary prints fail fast, logged
            TestPreferences.setDouble("daily_total", 48.365)
            // The figure the ledger shows for this store.
            AppState.dailyTotalNotifier = 48.365
            TestPreferences.setString("daily_payment_details", '{"Contanti":40.0,"Elettronico":8.365}')
            TestPreferences.setString("daily_vat_details", '{"22%":12.2,"N2":5.0,"4%":10.4,"7.65%":10.765}')
            TestPreferences.remove("daily_summaries")
            TestPreferences.remove("dailySales")
            TestPreferences.remove("daily_cash_rounding")
            TestPreferences.remove("daily_cash_roundings")
            window.width = 1280
        }

        function openDetails(page) {
            mouseClick(findChild(page, "detailsButton"))
            const dialog = findChild(page, "incassoDetailsDialog")
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function vatTexts(dialog, key) {
            let card = null
            for (let i = 0; i < dialog.vatCards.count; ++i)
                if (dialog.vatCards.itemAt(i).objectName === "vatCard_" + key)
                    card = dialog.vatCards.itemAt(i)
            verify(card, key)
            return [findChild(card, "vat_taxable").text, findChild(card, "vat_tax").text,
                    findChild(card, "vat_gross").text]
        }

        function test_detailsSplitEveryVatKey() {
            const page = createTemporaryObject(homeComponent, window)
            const dialog = openDetails(page)
            compare(findChild(dialog, "incassoDetailsTitle").text, "🧾 Dettaglio Incasso")
            compare(vatTexts(dialog, "22%"), ["€10.00", "€2.20", "€12.20"])
            compare(vatTexts(dialog, "N2"), ["€5.00", "€0.00", "€5.00"])
            compare(vatTexts(dialog, "4%"), ["€10.00", "€0.40", "€10.40"])
            compare(vatTexts(dialog, "7.65%"), ["€10.00", "€0.77", "€10.77"])
            verify(dialog.sideBySide)
            const payments = findChild(dialog, "paymentsSection")
            const vat = findChild(dialog, "vatSection")
            verify(vat.x > payments.x + payments.width)
            mouseClick(findChild(dialog, "incassoDetailsClose"))
            tryCompare(dialog, "visible", false)
        }

        function legendTexts(chart) {
            const rows = []
            for (let i = 0; i < chart.legend.count; ++i) {
                const entry = chart.legend.itemAt(i)
                rows.push([findChild(entry, "legendLabel").text, findChild(entry, "legendAmount").text])
            }
            return rows
        }

        // The pie takes the details' own payment rows: a slice per positive
        // amount, drawn in its legend colour, shares adding up to the whole.
        function test_detailsPieOfPayments() {
            const page = createTemporaryObject(homeComponent, window)
            const dialog = openDetails(page)
            const chart = findChild(dialog, "paymentsPieChart")
            compare(legendTexts(chart), [["Contanti", "€ 40,00 (83%)"], ["Elettronico", "€ 8,37 (17%)"]])
            fuzzyCompare(chart.slices[0].share + chart.slices[1].share, 1, 1e-9)
            fuzzyCompare(chart.slices[0].share, 40 / 48.365, 1e-9)
            const pie = findChild(chart, "pie")
            verify(pie.visible)
            verify(!findChild(chart, "pieEmpty").visible)
            // Contanti runs clockwise from 12 o'clock to about 10 o'clock;
            // the pixels are read back from the canvas itself.
            const colourAt = (x, y) => {
                const d = pie.getContext("2d").getImageData(Math.round(x), Math.round(y), 1, 1).data
                return Qt.rgba(d[0] / 255, d[1] / 255, d[2] / 255, d[3] / 255)
            }
            tryVerify(() => Qt.colorEqual(colourAt(pie.width * 0.85, pie.height / 2), chart.slices[0].color))
            verify(Qt.colorEqual(colourAt(pie.width * 0.45, pie.height * 0.1), chart.slices[1].color))
            verify(Qt.colorEqual(colourAt(0, 0), "transparent"))
        }

        function test_detailsPieEdgeCases_data() {
            return [
                { tag: "no payments", payments: "{}", legend: [], pie: false, sweeps: [] },
                { tag: "a refund larger than the cards", payments: '{"Contanti":10.0,"Elettronico":-2.5}',
                  legend: [["Contanti", "€ 10,00 (100%)"], ["Elettronico", "€ -2,50"]], pie: true,
                  sweeps: [2 * Math.PI, 0] },
                { tag: "sales and refunds cancel out", payments: '{"Contanti":0.0}',
                  legend: [["Contanti", "€ 0,00"]], pie: false, sweeps: [0] }
            ]
        }
        function test_detailsPieEdgeCases(data) {
            TestPreferences.setString("daily_payment_details", data.payments)
            const page = createTemporaryObject(homeComponent, window)
            const dialog = openDetails(page)
            const chart = findChild(dialog, "paymentsPieChart")
            compare(findChild(chart, "pieEmpty").visible, data.legend.length === 0)
            compare(findChild(chart, "pieEmpty").text, "Nessun pagamento registrato.")
            compare(findChild(chart, "pie").visible, data.pie)
            compare(legendTexts(chart), data.legend)
            compare(chart.slices.map(s => s.sweep), data.sweeps)
        }

        function test_narrowDetailsStackTheSections() {
            window.width = 480
            const page = createTemporaryObject(homeComponent, window)
            mouseClick(findChild(page, "overflowButton"))
            const menu = findChild(page, "overflowMenu")
            tryCompare(menu, "opened", true)
            compare(findChild(page, "menuDetails").text, "Dettaglio incasso (€48.37)")
            mouseClick(findChild(page, "menuDetails"))
            const dialog = findChild(page, "incassoDetailsDialog")
            tryCompare(dialog, "opened", true)
            verify(!dialog.sideBySide)
            const payments = findChild(dialog, "paymentsSection")
            const vat = findChild(dialog, "vatSection")
            verify(vat.y >= payments.y + payments.height)
            // The pie and its legend stay inside the dialog.
            const chart = findChild(dialog, "paymentsPieChart")
            for (let i = 0; i < chart.legend.count; ++i) {
                const amount = findChild(chart.legend.itemAt(i), "legendAmount")
                const right = amount.mapToItem(dialog.contentItem, amount.width, 0).x
                verify(right <= dialog.availableWidth, "legend " + i + " ends at " + right)
            }
            const pie = findChild(chart, "pie")
            verify(pie.mapToItem(dialog.contentItem, pie.width, 0).x <= dialog.availableWidth)
        }

        function test_cancelLeavesTheLedger() {
            const page = createTemporaryObject(homeComponent, window)
            mouseClick(findChild(page, "resetButton"))
            const confirm = findChild(page, "closeConfirmation")
            tryCompare(confirm, "opened", true)
            compare(confirm.title, "Conferma")
            mouseClick(findChild(confirm, "closeCancelButton"))
            tryCompare(confirm, "visible", false)
            compare(TestPreferences.number("daily_total"), 48.365)
            compare(TestPreferences.string("daily_summaries"), "")
            // Dismissed without an answer: the same.
            mouseClick(findChild(page, "resetButton"))
            tryCompare(confirm, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(confirm, "visible", false)
            compare(TestPreferences.number("daily_total"), 48.365)
        }

        function test_confirmClosesTheDay() {
            const page = createTemporaryObject(homeComponent, window)
            AppState.dailyTotalNotifier = 48.365
            mouseClick(findChild(page, "resetButton"))
            const confirm = findChild(page, "closeConfirmation")
            tryCompare(confirm, "opened", true)
            mouseClick(findChild(confirm, "closeConfirmButton"))
            tryCompare(AppState, "dailyTotalNotifier", 0)
            compare(findChild(page, "dailyTotalLabel").text, "Incasso: €0.00")
            compare(TestPreferences.number("daily_total"), 0)
            const summaries = JSON.parse(TestPreferences.string("daily_summaries"))
            const keys = Object.keys(summaries)
            compare(keys.length, 1)
            compare(summaries[keys[0]].total, 48.365)
            compare(summaries[keys[0]].vatCodes["7.65%"], 10.765)
        }

        // The close and the details show the day's cash rounding, so the
        // drawer count (takings plus rounding) reconciles; the close moves
        // it to the closed day.
        function test_closeShowsTheCashRounding_data() {
            return [
                {tag: "rounded up", stored: 0.02, text: "Arrotondamenti: +€0,02"},
                {tag: "rounded down", stored: -0.03, text: "Arrotondamenti: -€0,03"},
                {tag: "summed with a residue", stored: 0.01 + 0.01 - 0.0000000001, text: "Arrotondamenti: +€0,02"},
                {tag: "over a euro", stored: 1.5, text: "Arrotondamenti: +€1,50"},
                {tag: "none", stored: undefined, text: "Arrotondamenti: €0,00"}
            ]
        }
        function test_closeShowsTheCashRounding(data) {
            if (data.stored !== undefined)
                TestPreferences.setDouble("daily_cash_rounding", data.stored)
            const page = createTemporaryObject(homeComponent, window)
            const details = openDetails(page)
            compare(findChild(details, "cashRoundingText").text, data.text)
            mouseClick(findChild(details, "incassoDetailsClose"))
            tryCompare(details, "visible", false)

            mouseClick(findChild(page, "resetButton"))
            const confirm = findChild(page, "closeConfirmation")
            tryCompare(confirm, "opened", true)
            compare(findChild(confirm, "closeRoundingText").text, data.text)
            mouseClick(findChild(confirm, "closeConfirmButton"))
            tryVerify(() => TestPreferences.number("daily_total") === 0)
            compare(TestPreferences.number("daily_cash_rounding"), -1) // cleared
            const closed = JSON.parse(TestPreferences.string("daily_cash_roundings"))
            const days = Object.keys(closed)
            compare(days.length, 1)
            compare(Math.round(closed[days[0]] * 100), data.stored === undefined ? 0 : Math.round(data.stored * 100))
        }

        function row(page, index) {
            const r = findChild(page, "incassiRow" + index)
            verify(r, "row " + index)
            return [findChild(r, "incassiRowName").text, findChild(r, "incassiRowSubtitle").text,
                    findChild(r, "incassiRowAmount").text]
        }

        // Rows of one name add up what each sale cost; the price and VAT
        // key shown are the latest.
        function test_incassiMergesByName() {
            TestPreferences.setString("rtIpAddress", "127.0.0.1")
            TestPreferences.setStringList("dailySales", [
                '{"name":"Caffè","quantity":2,"unitPrice":1.0,"vatCode":"22%"}',
                '{"name":"Personalizzato","quantity":1,"unitPrice":1.5,"vatCode":"22%"}',
                '{"name":"Caffè","quantity":1,"unitPrice":1.2,"vatCode":"22%"}',
                '{"name":"Personalizzato","quantity":1,"unitPrice":2.0,"vatCode":"22%"}'])
            const page = createTemporaryObject(incassiComponent, window)
            tryCompare(page.viewModel, "loading", false)
            tryVerify(() => findChild(page, "incassiRow1") !== null)
            compare(row(page, 0), ["Caffè", "x3 @ €1.20 — IVA 22%", "€3.20"])
            compare(row(page, 1), ["Personalizzato", "x2 @ €2.00 — IVA 22%", "€3.50"])
            verify(!findChild(page, "incassiEmpty").visible)
        }

        function test_incassiEmptyAndBrokenItems() {
            TestPreferences.setString("rtIpAddress", "")
            let page = createTemporaryObject(incassiComponent, window)
            tryCompare(page.viewModel, "loading", false)
            tryCompare(findChild(page, "incassiEmpty"), "visible", true)
            compare(findChild(page, "incassiEmpty").text, "Nessun articolo registrato.")
            tryCompare(findChild(page, "incassiMessageBar"), "visible", true)
            compare(findChild(page, "incassiMessageBar").text, "Indirizzo IP della stampante non configurato.")

            TestPreferences.setString("rtIpAddress", "127.0.0.1")
            TestPreferences.setStringList("dailySales", ['{"name":"Caffè","quantity":"2"}'])
            page = createTemporaryObject(incassiComponent, window)
            tryCompare(page.viewModel, "loading", false)
            tryCompare(findChild(page, "incassiEmpty"), "visible", true)
        }
    }
}
