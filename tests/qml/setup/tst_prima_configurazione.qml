import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

Item {
    id: root
    width: 800
    height: 800

    Component {
        id: stackComponent
        StackView {
            anchors.fill: parent
            initialItem: Item {}
        }
    }
    Component {
        id: reminderComponent
        SetupReminderBar {
            width: root.width
        }
    }

    TestCase {
        name: "PrimaConfigurazione"
        when: windowShown

        readonly property url pageUrl: "qrc:/Lirenza/qml/setup/PrimaConfigurazionePage.qml"

        function init() {
            for (const key of ["printerPort", "printer_ip", "usaRT", "rtIpAddress", "ragioneSociale",
                               "prima_configurazione_da_fare"])
                TestPreferences.remove(key)
        }

        // The page on a stack of its own, over a home item, as the window pushes it.
        function openPage() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(Qt.createComponent(pageUrl).createObject(null), {}, StackView.Immediate)
            const page = stack.currentItem
            verify(page !== null)
            tryCompare(findChild(page, "setupCompanyName"), "enabled", true)
            return { stack: stack, page: page }
        }

        function type(page, name, text) {
            const field = findChild(page, name)
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            compare(field.text, text)
        }

        // Typed company data are saved through the company page's model and
        // the walk moves on; skipping the rest ends on a summary that names
        // what is still missing, and "Fine" ends the setup for good.
        function test_companySavedThenTheRestSkipped() {
            TestPreferences.setBool("prima_configurazione_da_fare", true)
            const opened = openPage()
            const page = opened.page
            compare(findChild(page, "setupStepCounter").text, "Passo 1 di 5")
            type(page, "setupCompanyName", "Bar Stella")
            type(page, "setupCompanyAddress", "Via Po 3, Torino")
            mouseClick(findChild(page, "setupNextButton"))
            tryCompare(page, "step", 1)
            compare(TestPreferences.string("ragioneSociale"), "Bar Stella")
            compare(findChild(page, "setupStepCounter").text, "Passo 2 di 5")

            mouseClick(findChild(page, "setupSkipButton"))
            mouseClick(findChild(page, "setupSkipButton"))
            mouseClick(findChild(page, "setupSkipButton"))
            compare(page.step, 4)
            verify(!findChild(page, "setupSkipButton").visible)
            compare(findChild(page, "setupNextButton").text, "Fine")
            const checklist = page.checklist
            tryCompare(checklist, "checked", true)
            compare(checklist.missing, ["Credenziali del portale", "Stampante scontrini"])

            verify(checklist.pending)
            mouseClick(findChild(page, "setupNextButton"))
            verify(!checklist.pending)
            tryCompare(opened.stack, "depth", 1)
        }

        // The printer step saves through the printer page's model and prints
        // its test page; a printer that does not answer is said in red.
        function test_printerSavedAndTested() {
            const page = openPage().page
            mouseClick(findChild(page, "setupSkipButton"))
            mouseClick(findChild(page, "setupSkipButton"))
            compare(page.step, 2)
            mouseClick(findChild(page, "setupPrinterNetwork"))
            tryCompare(findChild(page, "setupPrinterIp"), "visible", true)
            type(page, "setupPrinterIp", "127.0.0.1")
            mouseClick(findChild(page, "setupPaper80"))
            // A closed port on loopback: the test page cannot reach it.
            TestPreferences.setInt("printer_tcp_port", 9)
            mouseClick(findChild(page, "setupPrinterTestButton"))
            compare(TestPreferences.string("printerPort"), "WiFi")
            compare(TestPreferences.string("printer_ip"), "127.0.0.1")
            compare(TestPreferences.string("paperSize"), "80")
            const outcome = findChild(findChild(page, "setupPrinterStep"), "setupOutcome")
            tryVerify(() => outcome.text.startsWith("Error while printing test page: "), 20000, outcome.text)
            verify(outcome.visible)
            compare(String(outcome.color), String(Theme.red))
        }

        // The RT settings stay behind the installer's code.
        function test_rtStepNeedsTheAccessCode() {
            const page = openPage().page
            page.step = 3
            verify(!findChild(page, "setupRtIp").visible)
            type(page, "setupRtAccessCode", "ABCDEF")
            mouseClick(findChild(page, "setupRtUnlockButton"))
            verify(!page.rtUnlocked)
            verify(!findChild(page, "setupRtIp").visible)
            verify(!findChild(page, "setupUsaRt").visible)
            const outcome = findChild(findChild(page, "setupRtStep"), "setupOutcome")
            verify(outcome.text !== "")
            compare(String(outcome.color), String(Theme.red))
        }

        // The home screen's bar names what is missing; once everything is
        // set up it goes away.
        function test_reminderNamesWhatIsMissing() {
            TestPreferences.setString("printerPort", "WiFi")
            TestPreferences.setString("printer_ip", "")
            let bar = createTemporaryObject(reminderComponent, root)
            tryCompare(bar.checklist, "checked", true)
            verify(bar.visible)
            const text = findChild(bar, "setupReminderText").text
            verify(text.startsWith("Configurazione da completare: "), text)
            verify(text.indexOf("Stampante scontrini") >= 0, text)
            verify(text.indexOf("Credenziali del portale") >= 0, text)
            bar.destroy()

            TestPreferences.setString("printer_ip", "192.168.1.20")
            TestPreferences.setBool("usaRT", true)
            bar = createTemporaryObject(reminderComponent, root)
            tryCompare(bar.checklist, "checked", true)
            const again = findChild(bar, "setupReminderText").text
            verify(again.indexOf("Stampante scontrini") < 0, again)
            verify(again.indexOf("Indirizzo della stampante RT") >= 0, again)
        }
    }
}
