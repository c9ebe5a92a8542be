pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Fatture": the invoices received and issued, searched on the portal by
// date range, and the invoices transmitted from here with their delivery
// state. Dates and results of the searches outlive the page.
Page {
    id: root
    objectName: "fatturePage"

    // The window's page stack, where the invoice preview is pushed.
    property StackView navigator
    property url previewUrl: "qrc:/Lirenza/qml/invoices/AnteprimaScreenFatturaInviata.qml"
    readonly property alias viewModel: fatture

    function show(text, error) {
        bar.show(text, error ? "red" : "", error ? 5000 : 4000)
    }

    FattureViewModel {
        id: fatture
        onMessage: (text, error) => root.show(text, error)
        onPreviewReady: {
            if (root.navigator)
                root.navigator.push(root.previewUrl, { model: fatture.preview })
        }
    }

    header: TabBar {
        id: tabs
        objectName: "fattureTabs"
        currentIndex: pages.currentIndex
        // The chosen tab in red, the others in grey.
        Material.accent: Theme.seed
        Material.foreground: Theme.grey600
        TabButton {
            objectName: "tabRicevute"
            text: "Ricevute"
        }
        TabButton {
            objectName: "tabEmesse"
            text: "Emesse"
        }
        TabButton {
            objectName: "tabTrasmesse"
            text: "Trasmesse"
        }
    }

    SwipeView {
        id: pages
        objectName: "fatturePages"
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        clip: true
        // The chosen tab has finished sliding in (a tap lands where it looks).
        // Each return to "Trasmesse" shows the stored list again and asks the
        // portal for the states: an invoice sent meanwhile is there.
        onCurrentIndexChanged: {
            if (currentIndex !== 2)
                return
            if (trasmesseLoader.item)
                trasmesseLoader.item.viewModel.refresh()
            trasmesseLoader.active = true
        }
        readonly property bool settled: Math.abs(contentItem.contentX - contentItem.originX
                                                 - currentIndex * (width + spacing)) < 1

        FatturaSearchTab {
            name: "ricevute"
            startLabel: fatture.ricevuteStartLabel
            endLabel: fatture.ricevuteEndLabel
            busy: fatture.ricevuteBusy
            count: fatture.ricevuteModel.count
            onPickDate: isStart => root.datePicker().choose(0, isStart)
            onSearch: fatture.searchRicevute()
            FatturaList {
                objectName: "ricevuteList"
                anchors.fill: parent
                model: fatture.ricevuteModel
                viewModel: fatture
            }
        }

        // Off screen until chosen: its content is built in idle time after
        // the first frame (by the page, whose context its bindings need).
        Item {
            id: emessePage
            objectName: "emessePage"
            Component.onCompleted: root.emesseIncubator = emesseComponent.incubateObject(emessePage, {},
                                                                                         Qt.Asynchronous)
        }

        // Made when first shown: its load asks the portal for the states.
        Loader {
            id: trasmesseLoader
            objectName: "trasmesseLoader"
            active: false
            source: "qrc:/Lirenza/qml/invoices/FattureTrasmesseTab.qml"
            Connections {
                target: trasmesseLoader.item
                ignoreUnknownSignals: true
                function onMessage(text, error) {
                    root.show(text, error)
                }
            }
        }
    }

    BusyIndicator {
        objectName: "previewProgress"
        anchors.centerIn: parent
        visible: fatture.previewBusy
        running: visible
        Material.accent: Theme.seed
    }

    property var emesseIncubator: null
    Component {
        id: emesseComponent
        FatturaSearchTab {
            anchors.fill: parent
            name: "emesse"
            startLabel: fatture.emesseStartLabel
            endLabel: fatture.emesseEndLabel
            busy: fatture.emesseBusy
            count: fatture.emesseModel.count
            onPickDate: isStart => root.datePicker().choose(1, isStart)
            onSearch: fatture.searchEmesse()
            FatturaListInviate {
                objectName: "emesseList"
                anchors.fill: parent
                model: fatture.emesseModel
                viewModel: fatture
            }
        }
    }

    // Built when first opened (it is on the first screen, so it slowed the
    // start) and then kept; synchronous, so it shows at once. Not a Loader:
    // Qt 6.4 refuses to build a bound component in a Loader's own context.
    property Dialog pickerDialog: null
    function datePicker() {
        if (!root.pickerDialog)
            root.pickerDialog = pickerComponent.createObject(root.contentItem)
        return root.pickerDialog
    }
    Component {
        id: pickerComponent
        DatePickerDialog {
            id: picker
            property int tab: 0
            property bool forStart: true
            function choose(tab, isStart) {
                picker.tab = tab
                picker.forStart = isStart
                picker.openAt(new Date())
            }
            onDateChosen: (year, month, day) => fatture.setDate(picker.tab, picker.forStart, year, month, day)
        }
    }

    Snackbar {
        id: bar
    }
}
