import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The client registry screen: its texts, the dialogs' fields and that a
// dialog opened from a filtered list changes the client it was opened on.
Item {
    id: window
    width: 1000
    height: 800

    Component {
        id: pageComponent
        ClientiPage {
            width: window.width
            height: window.height
        }
    }

    TestCase {
        name: "ClientiPage"
        when: windowShown

        function init() {
            TestClients.clear()
        }

        // The list's rows as its model holds them (ClientListModel's roles).
        function rowRole(page, i, roleName) {
            const roles = {"key": Qt.UserRole + 2, "name": Qt.UserRole + 3}
            const model = page.viewModel.model
            return model.data(model.index(i, 0), roles[roleName])
        }
        // A control of a row, once the list has laid its rows out.
        function rowControl(page, name) {
            tryVerify(() => findChild(page, name) !== null)
            return findChild(page, name)
        }
        function rowNames(page) {
            const names = []
            for (let i = 0; i < page.viewModel.model.count; ++i)
                names.push(rowRole(page, i, "name"))
            return names
        }

        function test_textsAndEmptyList() {
            const page = createTemporaryObject(pageComponent, window)
            compare(findChild(page, "clientiSearchField").placeholderText, "Search by Name, Email, Codice Fiscale...")
            compare(findChild(page, "addClientButton").text, "Add Client")
            compare(findChild(page, "exportJsonButton").text, "Export JSON")
            compare(findChild(page, "importJsonButton").text, "Import JSON")
            const empty = findChild(page, "noClientsLabel")
            compare(empty.text, "No clients found.")
            // The registry is listed from the event loop.
            tryVerify(() => empty.visible)

            mouseClick(findChild(page, "importJsonButton"))
            tryCompare(findChild(page, "clientiList"), "count", 1)
            verify(!empty.visible)

            mouseClick(findChild(page, "exportJsonButton"))
            tryCompare(page.jsonDialog, "opened", true)
            compare(page.jsonDialog.title, "Exported JSON")
            verify(findChild(page.jsonDialog, "exportedJsonText").text.startsWith("[\n  {\n    \"name\": "))
            compare(findChild(page.jsonDialog, "exportedJsonClose").text, "Close")
            mouseClick(findChild(page.jsonDialog, "exportedJsonClose"))
            tryCompare(page.jsonDialog, "visible", false)
        }

        function test_addDialogHasThirteenFieldsInOrder() {
            const page = createTemporaryObject(pageComponent, window)
            mouseClick(findChild(page, "addClientButton"))
            const dialog = page.formDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Add Client")
            compare(dialog.labels, ["Name", "Email", "Phone", "Codice Destinatario", "PEC Destinatario", "Partita IVA",
                "Denominazione", "Codice Fiscale", "Indirizzo", "CAP", "Comune", "Provincia", "Nazione"])
            for (let i = 0; i < 13; ++i) {
                verify(findChild(dialog.contentItem, "clientField" + i), "field " + i)
                compare(dialog.fieldText(i), "")
            }
            compare(findChild(dialog, "clientFormCancel").text, "Cancel")
            compare(findChild(dialog, "clientFormConfirm").text, "Add")
            dialog.setField(0, "Nuovo Cliente")
            dialog.setField(7, "NVCCLN80A01H501Z")
            mouseClick(findChild(dialog, "clientFormConfirm"))
            tryCompare(dialog, "visible", false)
            compare(rowNames(page), ["Nuovo Cliente"])
            compare(page.viewModel.form(rowRole(page, 0, "key")).codiceFiscale, "NVCCLN80A01H501Z")
        }

        function test_dialogsFromFilteredListActOnTheirClient() {
            TestClients.add("Anna", "anna@x.it", "1", "")
            TestClients.add("Bruno", "bruno@x.it", "2", "")
            TestClients.add("Carla", "carla@x.it", "3", "")
            const page = createTemporaryObject(pageComponent, window)
            const search = findChild(page, "clientiSearchField")
            search.forceActiveFocus()
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_A)
            compare(rowNames(page), ["Carla"])

            // Edit the one row shown: it is the third record, not the first.
            mouseClick(rowControl(page, "editClientButton0"))
            const dialog = page.formDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Edit Client")
            compare(findChild(dialog, "clientFormConfirm").text, "Save")
            compare(dialog.fieldText(0), "Carla")
            compare(dialog.fieldText(1), "carla@x.it")
            dialog.setField(0, "Carla Srl")
            mouseClick(findChild(dialog, "clientFormConfirm"))
            tryCompare(dialog, "visible", false)
            search.text = ""
            compare(rowNames(page), ["Anna", "Bruno", "Carla Srl"])

            search.text = "bru"
            tryCompare(page.viewModel.model, "count", 1)
            mouseClick(rowControl(page, "deleteClientButton0"))
            const confirm = page.deleteDialog
            tryCompare(confirm, "opened", true)
            compare(confirm.title, "Delete Client")
            compare(findChild(confirm, "deleteClientText").text, "Are you sure you want to delete \"Bruno\"?")
            mouseClick(findChild(confirm, "deleteClientConfirm"))
            tryCompare(confirm, "visible", false)
            search.text = ""
            compare(rowNames(page), ["Anna", "Carla Srl"])
        }
    }
}
