import QtQuick
import QtQuick.Controls
import QtTest
import LirenzaTest

Item {
    id: root
    width: 480
    height: 800

    Component {
        id: stackComponent
        StackView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "CredenzialiFiscoPage"
        when: windowShown

        property var pageComponent: Qt.createComponent("qrc:/Lirenza/qml/credentials/CredenzialiFiscoPage.qml")

        function openPage() {
            verify(pageComponent.status === Component.Ready, pageComponent.errorString())
            const page = createTemporaryObject(pageComponent, root, { width: root.width, height: root.height })
            verify(page !== null)
            return page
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

        function fieldTexts(page) {
            return ["codiceFiscaleField", "passwordField", "codicePinField", "utenza1Field", "utenza2Field"]
                .map(name => findChild(page, name).text)
        }

        function test_layout() {
            const page = openPage()
            compare(findChild(page, "pageTitle").text, "Credenziali Fisco")
            compare(findChild(page, "codiceFiscaleField").placeholderText, "Codice Fiscale")
            // Once filled, each field still shows its name above the value.
            const label = findChild(page, "utenza1FieldLabel")
            compare(label.text, "Utenza 1")
            verify(!label.visible)
            type(page, "utenza1Field", "negozio")
            findChild(page, "saveButton").forceActiveFocus()
            verify(label.visible)
            compare(findChild(page, "passwordField").echoMode, TextInput.Password)
            compare(findChild(page, "codicePinField").echoMode, TextInput.Password)
            compare(findChild(page, "codiceFiscaleField").echoMode, TextInput.Normal)
            verify(findChild(page, "codicePinField").inputMethodHints & Qt.ImhDigitsOnly)
            compare(findChild(page, "saveButton").text, "Salva Credenziali")
            compare(findChild(page, "accediButton").text, "Accedi Agenzia Entrate")
            compare(findChild(page, "clearButton").text, "Cancella Credenziali")
        }

        function test_saveThenReopenShowsTheTexts() {
            let page = openPage()
            type(page, "codiceFiscaleField", "rssmra80a01")
            type(page, "passwordField", "pw9")
            type(page, "codicePinField", "1234")
            type(page, "utenza1Field", "negozio")
            mouseClick(findChild(page, "saveButton"))
            tryCompare(findChild(page, "messageText"), "text", "Credenziali salvate in modo sicuro")
            verify(findChild(page, "messageBar").visible)
            page.destroy()

            page = openPage()
            tryCompare(findChild(page, "codiceFiscaleField"), "text", "rssmra80a01")
            compare(fieldTexts(page), ["rssmra80a01", "pw9", "1234", "negozio", ""])
        }

        function test_clearEmptiesFieldsAndStore() {
            let page = openPage()
            type(page, "utenza2Field", "x")
            mouseClick(findChild(page, "saveButton"))
            tryCompare(findChild(page, "messageText"), "text", "Credenziali salvate in modo sicuro")
            // The wipe asks first; "Annulla" keeps everything.
            mouseClick(findChild(page, "clearButton"))
            const dialog = findChild(page, "clearCredentialsDialog")
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.footer, "clearCredentialsCancel"))
            tryCompare(dialog, "visible", false)
            compare(fieldTexts(page), ["", "", "", "", "x"])
            compare(page.viewModel.loaded, true)

            mouseClick(findChild(page, "clearButton"))
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.footer, "clearCredentialsConfirm"))
            tryCompare(findChild(page, "messageText"), "text", "Credenziali cancellate")
            compare(fieldTexts(page), ["", "", "", "", ""])
            page.destroy()

            page = openPage()
            tryCompare(page.viewModel, "loaded", true)
            compare(fieldTexts(page), ["", "", "", "", ""])
        }

        function test_backPopsFromTheStack() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(Qt.createComponent("qrc:/Lirenza/qml/credentials/CredenzialiFiscoPage.qml"))
            compare(stack.depth, 1)
            stack.push(pageComponent)
            tryCompare(stack, "busy", false)
            compare(stack.depth, 2)
            const page = stack.currentItem
            const spy = createTemporaryObject(signalSpyComponent, root, { target: page, signalName: "closed" })
            mouseClick(findChild(page, "backButton"))
            compare(spy.count, 1)
            tryCompare(stack, "depth", 1)
        }

        function isoDaysAgo(days) {
            const d = new Date()
            d.setDate(d.getDate() - days)
            return Qt.formatDate(d, "yyyy-MM-dd")
        }

        // The reminder shows from day 80 after the last save, and a save
        // takes it away.
        function test_reminderFromDayEighty_data() {
            return [
                { tag: "day 79", days: 79, shown: false },
                { tag: "day 80", days: 80, shown: true },
                { tag: "never saved", days: -1, shown: false },
            ]
        }
        function test_reminderFromDayEighty(data) {
            if (data.days < 0)
                TestPreferences.remove("credentials_saved_on")
            else
                TestPreferences.setString("credentials_saved_on", isoDaysAgo(data.days))
            const page = openPage()
            tryCompare(page.viewModel, "loaded", true)
            const pane = findChild(page, "credentialReminder")
            compare(pane.visible, data.shown)
            if (!data.shown)
                return
            verify(findChild(page, "credentialReminderText").text.indexOf("scadono tra 10 giorni") >= 0)
            findChild(page, "saveButton").clicked()
            tryCompare(pane, "visible", false)
            compare(TestPreferences.string("credentials_saved_on"), isoDaysAgo(0))
        }

        property Component signalSpyComponent: Component {
            SignalSpy {}
        }
    }
}
