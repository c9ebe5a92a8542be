import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The "Profilo" tab: the settings menu, the RT access lock and the help
// button. Pages open over the home screen through the window's page stack.
Page {
    id: root
    objectName: "profile"

    // Where pages are pushed; without one (a page on its own) the tab keeps
    // a stack of its own.
    property StackView navigator
    readonly property StackView stack: navigator ? navigator : ownStack
    readonly property alias passwordDialog: passwordDialog

    ProfileViewModel {
        id: profileModel
    }

    function openPage(title, source) {
        return root.stack.push(navigationPage, { pageTitle: title, source: source })
    }

    // Runs then when the operator at the till may change what it opens.
    function guarded(action, then) {
        OperatorGate.request(action, then)
    }

    function buildMenuButton(label, icon, action) {
        return { label: label, icon: icon, action: action }
    }

    Component {
        id: navigationPage
        NavigationPage {}
    }
    Component {
        id: helpPage
        HelpPage { viewModel: profileModel }
    }

    // buildProfileView: a centred column of full-width entries.
    Flickable {
        anchors.fill: parent
        contentHeight: menuColumn.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: menuColumn
            width: Math.min(parent.width - 48, 560)
            x: (parent.width - width) / 2
            y: Math.max(24, (root.height - implicitHeight) / 2)
            spacing: 14

            Repeater {
                // Each entry names what it changes: a cassiere needs a
                // titolare's PIN for all but the clients.
                model: [
                    root.buildMenuButton("I Miei Clienti", "people", () => root.openPage(
                        "I Miei Clienti", "qrc:/Lirenza/qml/clients/ClientiPage.qml")),
                    root.buildMenuButton("La mia azienda", "business", () => root.guarded("azienda", () => root.openPage(
                        "Dati aziendali", "qrc:/Lirenza/qml/profile/DatiAziendaPage.qml"))),
                    root.buildMenuButton("Credenziali Fisco", "lock", () => root.guarded("credenziali", () => root.openPage(
                        "Credenziali Fisco", "qrc:/Lirenza/qml/credentials/CredenzialiFiscoPage.qml"))),
                    root.buildMenuButton("Configura Stampa", "printer", () => root.guarded("impostazioni", () => root.openPage(
                        "Configura Stampa", "qrc:/Lirenza/qml/printing/PrinterConfigurationPage.qml"))),
                    root.buildMenuButton("Configura RT", "tools", () => root.guarded("impostazioni",
                        () => passwordDialog.open())),
                    root.buildMenuButton("Display cliente", "monitor", () => root.guarded("impostazioni", () => root.openPage(
                        "Display cliente", "qrc:/Lirenza/qml/sale/CustomerDisplayPage.qml"))),
                    root.buildMenuButton("Backup adesso", "save", () => root.guarded("backup",
                        () => backupDialog.open())),
                    root.buildMenuButton("Ripristina da un backup", "restore", () => root.guarded("backup", () => root.openPage(
                        "Ripristina da un backup", "qrc:/Lirenza/qml/profile/RipristinoPage.qml"))),
                    root.buildMenuButton("Prima configurazione", "checkCircleOutline", () => root.guarded("impostazioni",
                        () => root.stack.push("qrc:/Lirenza/qml/setup/PrimaConfigurazionePage.qml"))),
                    // Kept: the page works with the titolare's permission
                    // while it is open.
                    root.buildMenuButton("Operatori", "person", () => OperatorGate.request("operatori", () => root.openPage(
                        "Operatori", "qrc:/Lirenza/qml/operators/OperatoriPage.qml"), true)),
                    root.buildMenuButton("Più casse", "refresh", () => root.guarded("impostazioni", () => root.openPage(
                        "Più casse", "qrc:/Lirenza/qml/tills/PiuCassePage.qml")))
                ]

                delegate: AbstractButton {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "profileEntry" + index
                    Layout.fillWidth: true
                    implicitHeight: 64
                    hoverEnabled: true
                    onClicked: modelData.action()

                    background: Rectangle {
                        radius: 12
                        color: entry.pressed ? Theme.grey100 : Theme.white
                        border.color: entry.hovered ? Theme.grey400 : Theme.grey300
                        border.width: 1
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        AppIcon {
                            Layout.leftMargin: 20
                            name: entry.modelData.icon
                            size: 28
                            color: Theme.black
                        }
                        Label {
                            Layout.fillWidth: true
                            text: entry.modelData.label
                            color: Theme.black
                            font.pixelSize: 18
                        }
                    }
                }
            }
        }
    }

    AbstractButton {
        id: helpButton
        objectName: "helpButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        width: 56
        height: 56
        z: 5
        background: Rectangle {
            radius: width / 2
            color: helpButton.pressed ? Theme.blueDarker : Theme.blueBright
            border.color: Theme.blueDarker
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: "help"
                color: Theme.white
                size: 30
            }
        }
        onClicked: root.stack.push(helpPage)
    }

    StackView {
        id: ownStack
        anchors.fill: parent
        z: 10
        visible: root.navigator === null && depth > 1
        initialItem: Item {}
    }

    PasswordDialog {
        id: passwordDialog
        onFinished: typed => {
            if (typed === undefined)
                return
            const refusal = profileModel.accessCodeRefusal(typed)
            if (refusal === "")
                root.openPage("Configura RT", "qrc:/Lirenza/qml/printing/RTPage.qml")
            else
                messageBar.show(refusal)
        }
    }

    BackupDialog {
        id: backupDialog
    }

    Snackbar {
        id: messageBar
        objectName: "profileMessageBar"
    }
}
