import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The company-data page and the yearly summary it opens.
Item {
    id: window
    width: 1000
    height: 800

    Component {
        id: pageComponent
        DatiAziendaPage {
            width: window.width
            height: window.height
        }
    }

    TestCase {
        name: "DatiAzienda"
        when: windowShown

        function test_pageShowsFieldsAndCumulative() {
            TestPreferences.setDouble("corrispettivo_cumulativo", 1520.456)
            TestPreferences.setString("categories", '["Bar"]')
            TestPreferences.setString("categoryItems", '{"Bar":["Caffè"]}')
            const page = createTemporaryObject(pageComponent, window)
            tryCompare(page.viewModel, "loaded", true)
            compare(findChild(page, "cumulativeLabel").text, "Corrispettivo cumulativo: €1520.46")
            for (const name of ["ragioneSociale", "partitaIVA", "indirizzo", "telefono", "email"])
                verify(findChild(page, "field_" + name), name)
            compare(findChild(page, "field_partitaIVA").placeholderText, "Partita IVA")
            compare(findChild(page, "salvaDatiButton").text, "Salva dati")

            // "Annulla" exports nothing; "Conferma" does.
            mouseClick(findChild(page, "esportaBackupButton"))
            const exportDialog = findChild(page, "exportConfirmation")
            tryCompare(exportDialog, "opened", true)
            compare(exportDialog.title, "Conferma Esportazione")
            mouseClick(findChild(exportDialog, "exportConfirmationConfirm"))
            const bar = findChild(page, "datiAziendaMessageBar")
            tryCompare(bar, "visible", true)
            compare(bar.text, "Backup esportato!")

            // The import is in use at once, and the dialog says so.
            tryCompare(exportDialog, "visible", false)
            mouseClick(findChild(page, "importaBackupButton"))
            const importDialog = findChild(page, "importConfirmation")
            tryCompare(importDialog, "opened", true)
            mouseClick(findChild(importDialog, "importConfirmationConfirm"))
            const imported = findChild(page, "importedDialog")
            tryVerify(() => imported.opened, 5000, "imported; bar: " + bar.text)
            compare(imported.title, "Backup importato")
            compare(findChild(imported, "importedText").text,
                    "Il catalogo del backup è già in uso: articoli, prezzi, IVA, codici a barre e giacenze.")
        }

        // The year "daily_summaries" holds is shown, not the calendar's;
        // a closed day is blue and opens its summary; months add up.
        function test_yearlySummary() {
            TestPreferences.setInt("last_summary_year", 2024)
            TestPreferences.setString("daily_summaries",
                '{"2024-12-31":{"payments":{"Contanti":10.75},"vatCodes":{"22%":10.75},"total":10.75}}')
            TestPreferences.setString("archive_2023_daily_summaries", '{}')
            const page = createTemporaryObject(pageComponent, window)
            mouseClick(findChild(page, "riepilogoAnnualeButton"))
            let dialog = null
            tryVerify(() => (dialog = findChild(page, "dailySummaryDialog")) !== null)
            tryCompare(dialog, "opened", true)
            const box = findChild(dialog, "yearBox")
            compare(box.model, ["Anno 2023", "Anno 2024"])
            compare(box.currentText, "Anno 2024")
            compare(dialog.viewModel.months[11].total, 10.75)
            compare(dialog.viewModel.months[0].total, 0)
            compare(dialog.viewModel.months[11].days[30].closed, true)
            compare(dialog.viewModel.months[11].days[29].closed, false)
            const day = findChild(dialog, "dayDialog")
            day.show("2024-12-31")
            tryCompare(day, "opened", true)
            compare(day.title, "31/12/2024")
            mouseClick(findChild(day, "dayCloseButton"))
            tryCompare(day, "visible", false)
            mouseClick(findChild(dialog, "summaryCloseButton"))
            tryVerify(() => findChild(page, "dailySummaryDialog") === null)
        }
    }
}
