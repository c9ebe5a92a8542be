import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza
import LirenzaTest

// The yearly summary's chart of monthly totals: the month rows' own totals,
// Italian labels, amounts with a decimal comma, the empty year, and nothing
// outside the dialog on a narrow screen.
Item {
    id: window
    width: 1000
    height: 800

    Component {
        id: dialogComponent
        DailySummaryDialog { }
    }

    TestCase {
        name: "YearlyChart"
        when: windowShown

        function init() {
            window.width = 1000
            TestPreferences.setInt("last_summary_year", 2025)
            TestPreferences.setString("daily_summaries", JSON.stringify({
                "2025-01-07": { payments: { Contanti: 1000.0 }, vatCodes: { "22%": 1000.0 }, total: 1000.0 },
                "2025-01-08": { payments: { Contanti: 234.56 }, vatCodes: { "22%": 234.56 }, total: 234.56 },
                "2025-03-31": { payments: { Elettronico: 10.75 }, vatCodes: { "10%": 10.75 }, total: 10.75 },
                "2025-12-24": { payments: { Contanti: 617.28 }, vatCodes: { "22%": 617.28 }, total: 617.28 }
            }))
            TestPreferences.setString("archive_2024_daily_summaries", "{}")
        }

        function openChart() {
            const dialog = createTemporaryObject(dialogComponent, window)
            dialog.open()
            tryCompare(dialog, "opened", true)
            let chart = null
            tryVerify(() => (chart = findChild(dialog, "monthlyTotalsChart")) !== null)
            return [dialog, chart]
        }

        function column(chart, month) {
            return chart.columns.itemAt(month - 1)
        }

        function test_columnsFollowTheMonthRows() {
            const [dialog, chart] = openChart()
            compare(chart.columns.count, 12)
            const names = ["Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"]
            for (let m = 1; m <= 12; ++m) {
                const c = column(chart, m)
                compare(c.value, dialog.viewModel.months[m - 1].total, "month " + m)
                compare(findChild(c, "monthLabel").text, names[m - 1])
            }
            compare(findChild(column(chart, 1), "amountLabel").text, "€ 1.234,56")
            compare(findChild(column(chart, 3), "amountLabel").text, "€ 10,75")
            compare(findChild(column(chart, 12), "amountLabel").text, "€ 617,28")
            // The list below says the same amount.
            const january = findChild(dialog, "monthList").itemAtIndex(0)
            compare(january.objectName, "month1")
            compare(findChild(january, "monthTotal").text, "Totale: €1234.56")
            verify(!findChild(column(chart, 2), "amountLabel").visible)

            // Heights in proportion: January is the tallest, December half of it.
            const jan = findChild(column(chart, 1), "bar").height
            verify(jan > 100)
            fuzzyCompare(findChild(column(chart, 12), "bar").height, jan / 2, 0.01)
            compare(findChild(column(chart, 2), "bar").height, 0)
            verify(!findChild(chart, "chartEmpty").visible)

            const heading = findChild(chart, "chartHeading")
            compare(heading.text, "Totale dell'anno: € 1.862,59")
            mouseClick(column(chart, 3))
            compare(heading.text, "Marzo: € 10,75")
            mouseClick(column(chart, 3))
            compare(heading.text, "Totale dell'anno: € 1.862,59")
        }

        function test_yearWithoutCloses() {
            const [dialog, chart] = openChart()
            dialog.viewModel.loadDataForYear(2024)
            compare(dialog.viewModel.chosenYear, 2024)
            tryCompare(findChild(chart, "chartEmpty"), "visible", true)
            compare(findChild(chart, "chartEmpty").text, "Nessuna chiusura registrata in quest'anno.")
            compare(findChild(chart, "chartHeading").text, "Totale dell'anno: € 0,00")
            for (let m = 1; m <= 12; ++m) {
                compare(findChild(column(chart, m), "bar").height, 0)
                verify(!findChild(column(chart, m), "amountLabel").visible)
            }
            // A tap on an empty year selects nothing.
            mouseClick(column(chart, 5))
            compare(findChild(chart, "chartHeading").text, "Totale dell'anno: € 0,00")
        }

        // At the narrowest width the months shrink to initials and the
        // amounts move to the heading; every label stays inside its column.
        function test_narrowChartKeepsLabelsInside() {
            window.width = 360
            const [dialog, chart] = openChart()
            compare(findChild(column(chart, 1), "monthLabel").text, "G")
            compare(findChild(column(chart, 6), "monthLabel").text, "G")
            for (let m = 1; m <= 12; ++m) {
                const c = column(chart, m)
                for (const name of ["monthLabel", "amountLabel"]) {
                    const label = findChild(c, name)
                    if (!label.visible)
                        continue
                    verify(label.x >= 0 && label.x + label.width <= c.width, name + " of month " + m)
                }
                const right = c.mapToItem(dialog.contentItem, c.width, 0).x
                verify(right <= dialog.availableWidth + 0.5, "column " + m + " ends at " + right)
            }
            verify(!findChild(column(chart, 1), "amountLabel").visible)
            mouseClick(column(chart, 1))
            compare(findChild(chart, "chartHeading").text, "Gennaio: € 1.234,56")
        }
    }
}
