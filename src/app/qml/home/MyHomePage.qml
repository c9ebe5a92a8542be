import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The home screen: app bar with the company name and the day's takings, the
// page of the selected tab, and the bottom navigation of five tabs.
Page {
    id: root
    objectName: "myHomePage"

    // The window's page stack, for pages that cover the home screen.
    property StackView navigator
    readonly property alias viewModel: home
    readonly property alias currentPage: pageLoader.item

    HomeViewModel {
        id: home
        onLotterySheetRequested: root.built(lotterySheet).open()
        onLotteryCodeRequested: root.built(lotteryDialog).open()
    }

    // ---- The page of each tab -------------------------------------------
    // Screens still to come show a placeholder; swap in the real page here.
    // Pages are loaded by address, so a tab's screen is only compiled and
    // built when the tab is first chosen (a faster start).
    readonly property var tabPages: [
        { source: "qrc:/Lirenza/qml/invoices/FatturePage.qml", properties: { navigator: root.navigator } },
        home.useRT ? { source: "qrc:/Lirenza/qml/takings/IncassiPage.qml", properties: {} }
                   : { source: "qrc:/Lirenza/qml/archive/ScontriniPage.qml", properties: { navigator: root.navigator } },
        { source: "qrc:/Lirenza/qml/sale/POSMenu.qml", properties: { catalogue: home.catalogue } },
        { source: "qrc:/Lirenza/qml/catalogue/ArticoliMenu.qml", properties: { catalogue: home.catalogue } },
        { source: "qrc:/Lirenza/qml/profile/Profile.qml", properties: { navigator: root.navigator } }
    ]
    // ----------------------------------------------------------------------

    header: RedToolBar {
        objectName: "homeAppBar"
        height: 60

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 8

            Label {
                objectName: "companyNameLabel"
                Layout.fillWidth: true
                text: AppState.companyNameNotifier
                font.pixelSize: 20
                font.bold: true
                color: Theme.white
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            SyncMark {
                Layout.alignment: Qt.AlignVCenter
            }
            OperatorBadge {
                Layout.alignment: Qt.AlignVCenter
            }
            // Stays until a backup succeeds again.
            BackupFailureMark {
                Layout.alignment: Qt.AlignVCenter
            }
            // Demo takings are not real ones: say so on every screen.
            Label {
                objectName: "demoMark"
                visible: AppState.demo
                text: "DEMO"
                font.pixelSize: 16
                font.bold: true
                color: Theme.red
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                background: Rectangle { color: Theme.white; radius: 4 }
            }
            // Opens and closes the receipts on screen.
            ToolButton {
                objectName: "receiptPanelButton"
                visible: ReceiptPreviewModel.enabled
                Material.foreground: Theme.white
                contentItem: Row {
                    spacing: 4
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "receipt"
                        color: Theme.white
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: ReceiptPreviewModel.count > 0
                        text: ReceiptPreviewModel.count
                        color: Theme.white
                        font.pixelSize: 16
                    }
                }
                ToolTip.visible: hovered
                ToolTip.text: "Scontrini stampati"
                onClicked: ReceiptPreviewModel.panelOpen = !ReceiptPreviewModel.panelOpen
            }
            // Discreet: the credentials page says what to do.
            Label {
                objectName: "credentialReminderMark"
                visible: AppState.credentialReminder
                text: "\uD83D\uDD11"
                font.pixelSize: 18
                color: Theme.white
                ToolTip.visible: reminderHover.hovered
                ToolTip.text: "Password del portale in scadenza: rinnovala in Profilo \u2192 Credenziali Fisco"
                HoverHandler { id: reminderHover }
            }
            ResponsiveAppBarActions {
                dailyTotal: AppState.dailyTotalNotifier
                windowWidth: root.width
                closing: takings.closing
                Layout.fillHeight: true
                onShowDetails: root.showIncassoDetails()
                onReset: OperatorGate.request("chiusura", () => root.built(closeConfirmation).open())
                onSendPending: root.sendPending()
            }
        }
    }

    // Only the selected tab's page exists: a new choice drops the old page
    // and builds the new one afresh.
    SetupReminderBar {
        id: setupReminder
        navigator: root.navigator
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }
    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.top: setupReminder.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    function showSelectedPage() {
        const page = root.tabPages[home.selectedIndex]
        pageLoader.source = "" // the old page goes before the new one is built
        pageLoader.setSource(page.source, page.properties)
        if (home.selectedIndex === 2)
            checkoutHost.prepare()
    }
    Connections {
        target: home
        function onSelectedIndexChanged() { root.showSelectedPage() }
    }
    Component.onCompleted: {
        showSelectedPage()
        showStoreNotices()
    }

    // What the catalogue and the sale data have to say (damaged keys set
    // aside, a refused save) is shown once, in red, above whichever tab is
    // open.
    function showStoreNotices() {
        const texts = []
        if (home.catalogue && home.catalogue.notice !== "")
            texts.push(home.catalogue.notice)
        if (SaleCounter.notice !== "")
            texts.push(SaleCounter.notice)
        if (texts.length === 0)
            return
        catalogueNoticeBar.show(texts.join("\n"), "red", 10000)
        if (home.catalogue)
            home.catalogue.clearNotice()
        SaleCounter.clearNotice()
    }
    Connections {
        target: home.catalogue
        function onNoticeChanged() { root.showStoreNotices() }
    }
    Connections {
        target: SaleCounter
        function onNoticeChanged() { root.showStoreNotices() }
    }
    Snackbar {
        id: catalogueNoticeBar
        objectName: "catalogueNoticeBar"
        labelObjectName: "catalogueNoticeText"
    }

    // A certified sale that could not be written to the takings: shown
    // until the retry records it.
    Rectangle {
        objectName: "unrecordedBanner"
        visible: SaleCounter.unrecordedCount > 0
        z: 999
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: unrecordedText.implicitHeight + 20
        color: Theme.snackbarColor("red")

        Label {
            id: unrecordedText
            objectName: "unrecordedText"
            anchors.fill: parent
            anchors.margins: 10
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Theme.white
            font.pixelSize: 15
            text: (SaleCounter.unrecordedCount === 1 ? "Una vendita certificata non è ancora registrata negli incassi"
                                                     : SaleCounter.unrecordedCount
                                                       + " vendite certificate non sono ancora registrate negli incassi")
                  + " (disco pieno?): nuovo tentativo ogni pochi secondi. Non chiudere l'app."
        }
    }

    footer: Rectangle {
        objectName: "bottomNavigation"
        height: 68
        color: Theme.white

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.grey300
        }

        RowLayout {
            anchors.fill: parent
            anchors.topMargin: 1
            spacing: 0

            Repeater {
                model: [
                    { icon: "receipt", label: "Fatture", name: "tabFatture" },
                    { icon: "money", label: "Scontrini", name: "tabScontrini" },
                    { icon: "", label: "", name: "tabVendita" },
                    { icon: "category", label: "Articoli", name: "tabArticoli" },
                    { icon: "person", label: "Profilo", name: "tabProfilo" }
                ]

                delegate: AbstractButton {
                    id: tabButton
                    required property var modelData
                    required property int index
                    readonly property bool selected: home.selectedIndex === index
                    readonly property bool centre: index === 2

                    objectName: modelData.name
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    hoverEnabled: true
                    onClicked: home.onItemTapped(index)

                    background: Rectangle {
                        color: tabButton.pressed ? Theme.redPale : (tabButton.hovered ? Theme.grey50 : Theme.white)
                    }
                    contentItem: Item {
                        AppIcon {
                            visible: tabButton.centre
                            anchors.centerIn: parent
                            name: home.saleTabActive ? "calculator" : "addBox"
                            size: 40
                            color: Theme.red
                        }
                        Column {
                            visible: !tabButton.centre
                            anchors.centerIn: parent
                            spacing: 2
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: tabButton.modelData.icon
                                size: 26
                                color: tabButton.selected ? Theme.red : Theme.grey600
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: tabButton.modelData.label
                                font.pixelSize: 13
                                font.bold: tabButton.selected
                                color: tabButton.selected ? Theme.red : Theme.grey600
                            }
                        }
                    }
                }
            }
        }
    }

    // The dialogs below are built when first opened (building them all
    // slowed the start) and then kept; those with a file of their own are
    // loaded by address, so the file is read only then. Synchronous, so the
    // first opening shows the dialog at once; each loader covers the page,
    // the parent the dialogs had.
    function built(loader) {
        loader.active = true
        return loader.item
    }

    // Checkout's dialogs and messages, for as long as the application runs.
    CheckoutHost {
        id: checkoutHost
        messageBottomMargin: 16 + (root.footer ? root.footer.height : 0)
    }

    // ---- Takings: details, the daily close, the unsent receipts ----------
    TakingsViewModel {
        id: takings
        onMessage: (text, error) => checkoutHost.messageBar.show(text, error ? "red" : "", error ? 5000 : 4000)
    }

    // A snapshot of the ledger; a detail object that does not decode opens
    // no dialog.
    function showIncassoDetails() {
        const details = takings.dailyDetails()
        if (details.error !== undefined) {
            checkoutHost.messageBar.show("Dettaglio incasso non disponibile: " + details.error, "red", 5000)
            return
        }
        root.built(incassoDetails).show(details)
    }

    function sendPending() {
        if (home.selectedIndex !== 2)
            home.onItemTapped(2)
        // The narrow sale screen opens its "Totale" tab and the queue; the
        // wide one ends on the sale tab.
        home.goToTotaleTab()
    }

    Loader {
        id: incassoDetails
        anchors.fill: parent
        active: false
        source: "qrc:/Lirenza/qml/takings/IncassoDetailsDialog.qml"
        Connections {
            target: incassoDetails.item
            function onPrintRequested() { takings.printRiepilogo() }
        }
    }

    Loader {
        id: closeConfirmation
        anchors.fill: parent
        active: false
        sourceComponent: Dialog {
            id: closeConfirmationDialog
            objectName: "closeConfirmation"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            title: "Conferma"
            width: Math.min(420, root.width - 32)
            Material.accent: Theme.seed
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            background: Rectangle {
                color: Theme.white
                radius: 6
            }
            // The day's cash rounding is read as the dialog opens: with
            // the takings it is what the drawer should hold.
            property string roundingText: ""
            onAboutToShow: roundingText = takings.cashRoundingText()
            contentItem: Column {
                spacing: 12
                Label {
                    width: parent.width
                    text: "Sei sicuro di voler azzerare l'incasso?"
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "closeRoundingText"
                    width: parent.width
                    text: closeConfirmationDialog.roundingText
                    color: Theme.grey800
                }
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "closeCancelButton"
                    text: "Annulla"
                    flat: true
                    onClicked: closeConfirmationDialog.close()
                }
                Button {
                    objectName: "closeConfirmButton"
                    text: "Conferma"
                    flat: true
                    onClicked: {
                        closeConfirmationDialog.close()
                        takings.azzeramento()
                    }
                }
            }
        }
    }

    // The RT printer's close whose answer was lost: only its paper tells
    // whether it was made, so the user is asked instead of sending it again.
    Loader {
        id: closeVerification
        anchors.fill: parent
        active: false
        // Also a close left to verify from the last run.
        Component.onCompleted: active = takings.closeToVerify !== ""
        Connections {
            target: takings
            function onCloseToVerifyChanged() {
                if (takings.closeToVerify !== "")
                    closeVerification.active = true
            }
        }
        sourceComponent: Dialog {
            objectName: "closeVerification"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            // Found at start, the question comes before the page is in its
            // window: a popup asked to open then never shows.
            visible: takings.closeToVerify !== "" && root.Window.window !== null
            title: "Chiusura fiscale RT"
            width: Math.min(460, root.width - 32)
            Material.accent: Theme.seed
            closePolicy: Popup.NoAutoClose
            background: Rectangle {
                color: Theme.white
                radius: 6
            }
            contentItem: Label {
                objectName: "closeVerificationText"
                text: "La stampante RT non ha confermato la chiusura fiscale del " + takings.closeToVerify
                      + ". Verificare sulla stampante se la chiusura è stata eseguita."
                wrapMode: Text.Wrap
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "closeNotMadeButton"
                    text: "Non eseguita: ripeti"
                    flat: true
                    onClicked: takings.answerCloseToVerify(false)
                }
                Button {
                    objectName: "closeMadeButton"
                    text: "Eseguita"
                    flat: true
                    onClicked: takings.answerCloseToVerify(true)
                }
            }
        }
    }

    // Built only when there is a sale to verify, from this run or the last.
    Loader {
        id: rtSaleVerification
        anchors.fill: parent
        active: SaleCounter.rtSaleToVerify !== ""
        sourceComponent: RtSaleVerificationDialog {
            parent: Overlay.overlay
            visible: SaleCounter.rtSaleToVerify !== "" && root.Window.window !== null
        }
    }

    Loader {
        id: lotterySheet
        anchors.fill: parent
        active: false
        source: "qrc:/Lirenza/qml/home/LotterySheet.qml"
        Binding {
            target: lotterySheet.item
            when: lotterySheet.item !== null
            property: "width"
            value: root.width
        }
        Binding {
            target: lotterySheet.item
            when: lotterySheet.item !== null
            property: "lotteryCode"
            value: home.lotteryCode
        }
        Connections {
            target: lotterySheet.item
            function onFinished(result) { home.lotterySheetClosed(result) }
        }
    }

    Loader {
        id: lotteryDialog
        anchors.fill: parent
        active: false
        source: "qrc:/Lirenza/qml/home/LotteryCodeDialog.qml"
        Binding {
            target: lotteryDialog.item
            when: lotteryDialog.item !== null
            property: "viewModel"
            value: home
        }
        Connections {
            target: lotteryDialog.item
            function onCodeAccepted(code) { home.setCodiceLotteria(code) }
        }
    }
}
