import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

// The home screen: tabs, the lottery sheet and the lottery-code dialog.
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

    TestCase {
        id: test
        name: "Home"
        when: windowShown

        property var page

        function init() {
            page = createTemporaryObject(homeComponent, window)
            verify(page)
        }
        // The code belongs to the sale being prepared, which outlives the page.
        function cleanup() {
            SaleCounter.cart.lotteryCode = ""
        }

        function typeText(field, text) {
            field.forceActiveFocus()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function tab(name) {
            const button = findChild(page, name)
            verify(button, name)
            mouseClick(button)
        }

        // The sheet and the dialog are built when first opened.
        function built(name) {
            tryVerify(() => findChild(page, name) !== null, 5000, name)
            return findChild(page, name)
        }
        function shown(name) {
            const o = findChild(page, name)
            return o !== null && o.visible
        }

        function openLotteryDialog() {
            tab("tabVendita")
            tab("tabVendita")
            const sheet = built("lotterySheet")
            tryCompare(sheet, "opened", true)
            mouseClick(findChild(page, "lotteryTile"))
            const dialog = built("lotteryCodeDialog")
            tryCompare(dialog, "opened", true)
            return dialog
        }

        // Dialogs cost start-up time: none exists until it is first needed,
        // except the payment dialog, built ahead once the sale tab opens.
        function test_dialogsAreBuiltOnFirstUse() {
            const host = findChild(page, "checkoutHost")
            for (const name of ["closeConfirmation", "closeVerification", "incassoDetailsDialog", "lotterySheet",
                                "lotteryCodeDialog", "paymentDialog", "rtPaymentDialog", "clientPickerDialog"])
                compare(findChild(page, name), null, name)
            compare(host.paymentDialog, null)
            tab("tabVendita")
            tryVerify(() => host.paymentDialog !== null)
            verify(!host.paymentDialog.visible)
            compare(findChild(page, "lotterySheet"), null)
            compare(host.rtPaymentDialog, null)
            tab("tabVendita")
            tryCompare(built("lotterySheet"), "opened", true)
        }

        function test_firstStart() {
            compare(findChild(page, "companyNameLabel").text, "Lirenza")
            compare(findChild(page, "dailyTotalLabel").text, "Incasso: €0.00")
            compare(page.viewModel.selectedIndex, 0)
            tab("tabScontrini")
            // Without the RT printer the tab shows the receipt archive; the
            // takings actions are available.
            tryCompare(page.currentPage, "objectName", "scontriniPage")
            verify(findChild(page, "detailsButton").enabled)
            verify(findChild(page, "resetButton").enabled)
        }

        function test_tabsRecreatePages() {
            tab("tabArticoli")
            const first = page.currentPage
            compare(first.objectName, "articoliMenu")
            tab("tabProfilo")
            compare(page.currentPage.objectName, "profile")
            tab("tabArticoli")
            verify(page.currentPage !== first)
        }

        function test_saleTabNeedsSecondTapForTheSheet() {
            tab("tabFatture")
            tab("tabVendita")
            compare(page.viewModel.selectedIndex, 2)
            verify(page.viewModel.saleTabActive)
            verify(!shown("lotterySheet"))
            tab("tabVendita")
            const sheet = built("lotterySheet")
            tryCompare(sheet, "opened", true)
            // Dismissing the sheet changes nothing.
            sheet.close()
            tryCompare(sheet, "visible", false)
            compare(page.viewModel.lotteryCode, "")
            verify(!shown("lotteryCodeDialog"))
        }

        function test_codeIsTrimmedAndUpperCased() {
            const dialog = openLotteryDialog()
            typeText(findChild(dialog, "lotteryCodeField"), "ab12cd34 ")
            mouseClick(findChild(dialog, "lotteryConfirmButton"))
            tryCompare(dialog, "visible", false)
            compare(page.viewModel.lotteryCode, "AB12CD34")
        }

        function test_invalidCodes_data() {
            return [{ tag: "seven characters", code: "AB12CD3" }, { tag: "hyphen", code: "AB12-D34" }]
        }
        function test_invalidCodes(data) {
            const dialog = openLotteryDialog()
            typeText(findChild(dialog, "lotteryCodeField"), data.code)
            mouseClick(findChild(dialog, "lotteryConfirmButton"))
            const bar = findChild(dialog, "lotteryMessageBar")
            tryCompare(bar, "visible", true)
            compare(bar.text, "Codice non valido")
            verify(dialog.opened)
            compare(page.viewModel.lotteryCode, "")
            mouseClick(findChild(dialog, "lotteryCancelButton"))
            tryCompare(dialog, "visible", false)
            compare(page.viewModel.lotteryCode, "")
        }

        function test_secondTileTapWithdrawsTheCode() {
            const dialog = openLotteryDialog()
            typeText(findChild(dialog, "lotteryCodeField"), "ZZ99ZZ99")
            mouseClick(findChild(dialog, "lotteryConfirmButton"))
            tryCompare(dialog, "visible", false)
            compare(page.viewModel.lotteryCode, "ZZ99ZZ99")

            tab("tabVendita")
            const sheet = built("lotterySheet")
            tryCompare(sheet, "opened", true)
            compare(findChild(sheet, "lotterySheetCode").text, "ZZ99ZZ99")
            compare(String(findChild(sheet, "lotteryTile").border.color), "#008000")
            mouseClick(findChild(page, "lotteryTile"))
            tryCompare(sheet, "visible", false)
            compare(page.viewModel.lotteryCode, "")
            verify(!dialog.visible)
        }

        function test_narrowAppBarUsesTheOverflowMenu() {
            window.width = 499
            const more = findChild(page, "overflowButton")
            tryCompare(more, "visible", true)
            verify(!findChild(page, "dailyTotalLabel").visible)
            mouseClick(more)
            const menu = findChild(page, "overflowMenu")
            tryCompare(menu, "opened", true)
            compare(findChild(page, "menuDetails").text, "Dettaglio incasso (€0.00)")
            compare(findChild(page, "menuReset").text, "Chisura giornaliera")
            compare(findChild(page, "menuSendPending").text, "Scontrini da inviare")
            verify(findChild(page, "menuReset").enabled)
            menu.close()
            AppState.dailyTotalNotifier = 12.5
            window.width = 500
            tryCompare(findChild(page, "dailyTotalLabel"), "visible", true)
            compare(findChild(page, "dailyTotalLabel").text, "Incasso: €12.50")
            verify(findChild(page, "detailsButton").visible)
            verify(findChild(page, "resetButton").visible)
            verify(findChild(page, "resetButton").enabled)
            verify(!more.visible)
            AppState.dailyTotalNotifier = 0
            window.width = 1280
        }
    }
}
