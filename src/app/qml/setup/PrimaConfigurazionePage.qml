pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// "Prima configurazione": the company data, the portal credentials with a
// login test, the receipt printer with a test page and the RT printer with
// its test, one step at a time. Every step can be skipped; the last one says
// what is still missing, which the home screen then keeps showing. The
// fields are those of the settings pages and go through their view models.
Page {
    id: page
    objectName: "primaConfigurazionePage"

    property int step: 0
    readonly property var stepNames: ["Dati aziendali", "Credenziali del portale", "Stampante scontrini",
        "Stampante RT", "Riepilogo"]
    readonly property bool lastStep: step === stepNames.length - 1
    property bool rtUnlocked: false
    readonly property alias checklist: checklist

    function next() {
        if (!lastStep)
            step += 1
        if (lastStep)
            checklist.refresh()
    }
    function back() {
        if (step > 0)
            step -= 1
    }
    // Walked through or closed: not offered again at start; the home
    // screen shows what is left.
    function close() {
        checklist.finish()
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    SetupChecklist {
        id: checklist
    }

    DatiAziendaViewModel {
        id: company
        onFieldsReset: {
            nameField.text = company.ragioneSociale
            vatField.text = company.partitaIVA
            addressField.text = company.indirizzo
            phoneField.text = company.telefono
            emailField.text = company.email
        }
        onMessage: (text, error) => {
            companyStep.outcome = text
            companyStep.outcomeOk = !error
            if (!error && page.step === 0)
                page.next()
        }
    }
    CredenzialiFiscoViewModel {
        id: credentials
        onFieldsReset: {
            fiscalCodeField.text = credentials.codiceFiscale
            passwordField.text = credentials.password
            pinField.text = credentials.codicePin
        }
        onLoginTested: (ok, text) => {
            credentialsStep.outcome = text
            credentialsStep.outcomeOk = ok
        }
    }
    PrinterConfigurationViewModel {
        id: printer
        onMessage: (text, error) => {
            printerStep.outcome = text
            printerStep.outcomeOk = !error
        }
    }
    RtConfigurationViewModel {
        id: rt
        onMessage: (text, color) => {
            rtStep.outcome = text
            rtStep.outcomeOk = color === "green" || color === "blue"
        }
    }
    ProfileViewModel {
        id: access
    }

    Component.onCompleted: {
        company.loadStoredCredentials()
        credentials.loadStoredCredentials()
    }

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 8
            ToolButton {
                objectName: "setupCloseButton"
                contentItem: AppIcon { name: "close"; color: Theme.white }
                onClicked: page.close()
            }
            Label {
                Layout.fillWidth: true
                text: "Prima configurazione"
                color: Theme.white
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "setupStepCounter"
                text: (page.width < 480 ? "" : "Passo ") + (page.step + 1) + (page.width < 480 ? "/" : " di ")
                      + page.stepNames.length
                color: Theme.white
                font.pixelSize: 15
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: page.step

        SetupStep {
            id: companyStep
            objectName: "setupCompanyStep"
            title: "Dati aziendali"
            explanation: "Il nome e l'indirizzo del negozio compaiono in cima a ogni scontrino."
            CredentialField {
                id: nameField
                objectName: "setupCompanyName"
                Layout.fillWidth: true
                label: "Ragione sociale"
                enabled: company.loaded
                onTextEdited: company.ragioneSociale = text
            }
            CredentialField {
                id: vatField
                objectName: "setupCompanyVat"
                Layout.fillWidth: true
                label: "Partita IVA"
                enabled: company.loaded
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: company.partitaIVA = text
            }
            CredentialField {
                id: addressField
                objectName: "setupCompanyAddress"
                Layout.fillWidth: true
                label: "Indirizzo"
                enabled: company.loaded
                onTextEdited: company.indirizzo = text
            }
            CredentialField {
                id: phoneField
                objectName: "setupCompanyPhone"
                Layout.fillWidth: true
                label: "Telefono"
                enabled: company.loaded
                onTextEdited: company.telefono = text
            }
            CredentialField {
                id: emailField
                objectName: "setupCompanyEmail"
                Layout.fillWidth: true
                label: "Email"
                enabled: company.loaded
                onTextEdited: company.email = text
            }
            // A till that replaces another starts from the other's backup.
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                wrapMode: Text.WordWrap
                color: Theme.grey700
                text: "Questa cassa ne sostituisce un'altra? Riprendi i suoi dati da un backup."
            }
            Button {
                objectName: "setupRestoreButton"
                text: "Ripristina da un backup"
                onClicked: page.StackView.view.push("qrc:/Lirenza/qml/home/NavigationPage.qml", {
                    pageTitle: "Ripristina da un backup",
                    source: "qrc:/Lirenza/qml/profile/RipristinoPage.qml"
                })
            }
        }

        SetupStep {
            id: credentialsStep
            objectName: "setupCredentialsStep"
            title: "Credenziali del portale"
            explanation: "Le credenziali Fisconline dell'Agenzia delle Entrate: con esse la cassa certifica ogni "
                         + "vendita. Restano nel portachiavi di sistema. La prova accede al portale una volta."
            CredentialField {
                id: fiscalCodeField
                objectName: "setupFiscalCode"
                Layout.fillWidth: true
                label: "Codice Fiscale"
                enabled: credentials.loaded
                onTextEdited: credentials.codiceFiscale = text
            }
            CredentialField {
                id: passwordField
                objectName: "setupPassword"
                Layout.fillWidth: true
                label: "Password"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                enabled: credentials.loaded
                onTextEdited: credentials.password = text
            }
            CredentialField {
                id: pinField
                objectName: "setupPin"
                Layout.fillWidth: true
                label: "Codice PIN"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                enabled: credentials.loaded
                onTextEdited: credentials.codicePin = text
            }
            RowLayout {
                spacing: 12
                Button {
                    objectName: "setupLoginTestButton"
                    text: "Salva e prova l'accesso"
                    enabled: credentials.loaded && !credentials.busy
                    highlighted: true
                    Material.accent: Theme.seed
                    onClicked: {
                        credentialsStep.outcome = ""
                        credentials.testLogin()
                    }
                }
                BusyIndicator {
                    running: credentials.busy
                    visible: running
                    implicitWidth: 36
                    implicitHeight: 36
                }
            }
        }

        SetupStep {
            id: printerStep
            objectName: "setupPrinterStep"
            title: "Stampante scontrini"
            explanation: "La stampante termica degli scontrini: quella di sistema (USB) o una stampante di rete "
                         + "con il suo indirizzo IP."
            Flow {
                Layout.fillWidth: true
                spacing: 12
                RadioButton {
                    objectName: "setupPrinterUsb"
                    text: "USB (stampante di sistema)"
                    checked: printer.printerPort === "USB"
                    onClicked: printer.printerPort = "USB"
                }
                RadioButton {
                    objectName: "setupPrinterNetwork"
                    text: "Rete (WiFi)"
                    checked: printer.printerPort === "WiFi"
                    onClicked: printer.printerPort = "WiFi"
                }
            }
            CredentialField {
                objectName: "setupPrinterIp"
                visible: printer.printerPort === "WiFi"
                Layout.fillWidth: true
                label: "Indirizzo IP della stampante"
                text: printer.printerIp
                onTextEdited: printer.printerIp = text
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                Label {
                    text: "Carta"
                    height: paper58.height
                    verticalAlignment: Text.AlignVCenter
                }
                RadioButton {
                    id: paper58
                    objectName: "setupPaper58"
                    text: "58 mm"
                    checked: printer.paperSize === "58"
                    onClicked: printer.paperSize = "58"
                }
                RadioButton {
                    objectName: "setupPaper80"
                    text: "80 mm"
                    checked: printer.paperSize === "80"
                    onClicked: printer.paperSize = "80"
                }
            }
            Button {
                objectName: "setupPrinterTestButton"
                text: "Salva e stampa una pagina di prova"
                enabled: !printer.printing
                highlighted: true
                Material.accent: Theme.seed
                onClicked: {
                    printerStep.outcome = ""
                    printerStep.outcomeOk = true
                    printer.save()
                    if (printerStep.outcomeOk)
                        printer.printTestPage()
                }
            }
        }

        SetupStep {
            id: rtStep
            objectName: "setupRtStep"
            title: "Stampante RT"
            explanation: "Solo se il negozio certifica le vendite con una stampante fiscale RT invece che con il "
                         + "portale. Le impostazioni RT si aprono con il codice di accesso dell'installatore."
            RowLayout {
                visible: !page.rtUnlocked
                spacing: 12
                CredentialField {
                    id: accessCodeField
                    objectName: "setupRtAccessCode"
                    Layout.fillWidth: true
                    label: "Codice di accesso"
                    echoMode: TextInput.Password
                }
                Button {
                    objectName: "setupRtUnlockButton"
                    text: "Sblocca"
                    onClicked: {
                        const refusal = access.accessCodeRefusal(accessCodeField.text)
                        accessCodeField.text = ""
                        page.rtUnlocked = refusal === ""
                        rtStep.outcome = refusal
                        rtStep.outcomeOk = refusal === ""
                    }
                }
            }
            Switch {
                objectName: "setupUsaRt"
                visible: page.rtUnlocked
                text: "Usa RT"
                checked: rt.usaRt
                onToggled: rt.usaRt = checked
            }
            Flow {
                visible: page.rtUnlocked
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    model: rt.printers
                    delegate: RadioButton {
                        required property var modelData
                        objectName: "setupRtKind_" + modelData.value
                        text: modelData.text
                        checked: rt.selectedPrinter === modelData.value
                        onClicked: rt.selectedPrinter = modelData.value
                    }
                }
            }
            CredentialField {
                objectName: "setupRtIp"
                visible: page.rtUnlocked
                Layout.fillWidth: true
                label: "Indirizzo IP della stampante RT"
                text: rt.ipAddress
                onTextEdited: rt.ipAddress = text
            }
            Button {
                objectName: "setupRtTestButton"
                visible: page.rtUnlocked
                text: "Stampa lo scontrino di prova RT"
                enabled: !rt.testing
                highlighted: true
                Material.accent: Theme.seed
                onClicked: {
                    rtStep.outcome = ""
                    rt.testRt()
                }
            }
        }

        SetupStep {
            id: summaryStep
            objectName: "setupSummaryStep"
            title: "Riepilogo"
            explanation: !checklist.checked ? "Verifica in corso…"
                : checklist.missing.length === 0 ? "Tutto pronto: la cassa può certificare e stampare le vendite."
                : "Ancora da completare. La schermata principale lo ricorda; si riprende da "
                  + "Profilo \u2192 Prima configurazione."
            Repeater {
                model: checklist.missing
                delegate: Label {
                    required property string modelData
                    objectName: "setupMissingItem"
                    text: "\u2022 " + modelData
                    color: Theme.errorRed
                    font.pixelSize: 17
                }
            }
        }
    }

    footer: Pane {
        Material.elevation: 4
        RowLayout {
            anchors.fill: parent
            spacing: 12
            Button {
                objectName: "setupBackButton"
                text: "Indietro"
                flat: true
                enabled: page.step > 0
                onClicked: page.back()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "setupSkipButton"
                visible: !page.lastStep
                text: "Salta"
                flat: true
                onClicked: page.next()
            }
            // The company step goes on once its data are saved; the others
            // once their test has been tried, or skipped.
            Button {
                objectName: "setupNextButton"
                text: page.lastStep ? "Fine" : page.step === 0 ? "Salva e continua" : "Avanti"
                highlighted: true
                Material.accent: Theme.seed
                onClicked: {
                    if (page.lastStep)
                        page.close()
                    else if (page.step === 0)
                        company.storeCredentials()
                    else
                        page.next()
                }
            }
        }
    }
}
