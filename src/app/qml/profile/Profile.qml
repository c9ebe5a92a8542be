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
                model: [
                    root.buildMenuButton("I Miei Clienti", "people", () => root.openPage(
                        "I Miei Clienti", "qrc:/Lirenza/qml/clients/ClientiPage.qml")),
                    root.buildMenuButton("La mia azienda", "business", () => root.openPage(
                        "Dati aziendali", "qrc:/Lirenza/qml/profile/DatiAziendaPage.qml")),
                    root.buildMenuButton("Credenziali Fisco", "lock", () => root.openPage(
                        "Credenziali Fisco", "qrc:/Lirenza/qml/credentials/CredenzialiFiscoPage.qml")),
                    root.buildMenuButton("Configura Stampa", "printer", () => root.openPage(
                        "Configura Stampa", "qrc:/Lirenza/qml/printing/PrinterConfigurationPage.qml")),
                    root.buildMenuButton("Configura RT", "tools", () => passwordDialog.open()),
                    root.buildMenuButton("Display cliente", "monitor", () => root.openPage(
                        "Display cliente", "qrc:/Lirenza/qml/sale/CustomerDisplayPage.qml")),
                    root.buildMenuButton("Backup adesso", "save", () => backupDialog.open()),
                    root.buildMenuButton("Ripristina da un backup", "restore", () => root.openPage(
                        "Ripristina da un backup", "qrc:/Lirenza/qml/profile/RipristinoPage.qml")),
                    root.buildMenuButton("Prima configurazione", "checkCircleOutline", () => root.stack.push(
                        "qrc:/Lirenza/qml/setup/PrimaConfigurazionePage.qml")),
                    root.buildMenuButton("Più casse", "refresh", () => root.openPage(
                        "Più casse", "qrc:/Lirenza/qml/tills/PiuCassePage.qml"))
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
