import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// Receipt printer settings and the test page. Pushed on a StackView by the
// profile menu; without one, "closeRequested" asks the owner to close it.
Page {
    id: page
    objectName: "printerConfigurationPage"

    signal closeRequested()
    // Loaded inside a host page that brings its own app bar and back arrow:
    // then this page shows no bar of its own.
    readonly property bool hosted: !page.StackView.view && page.parent !== null && ("sourceComponent" in page.parent)
    property alias viewModel: vm
    property alias messageBar: messages

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
        else
            page.closeRequested()
    }

    PrinterConfigurationViewModel {
        id: vm
        onMessage: (text, error) => messages.show(text, error ? "red" : "")
    }

    header: ToolBar {
        objectName: "pageHeader"
        visible: !page.hosted
        Material.background: Material.primary
        Material.foreground: Theme.white
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                text: "\u2190"
                font.pixelSize: 20
                onClicked: page.close()
            }
            Label {
                objectName: "pageTitle"
                text: "Printer Configuration"
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            Label { text: "Select Printer Type"; font.bold: true }
            ComboBox {
                objectName: "printerTypeBox"
                Layout.fillWidth: true
                model: vm.printerTypes
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.printerType) : -1
                onActivated: vm.printerType = currentValue
            }

            Label { text: "Select Print Quality"; font.bold: true }
            ComboBox {
                objectName: "printQualityBox"
                Layout.fillWidth: true
                model: vm.printQualities
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.printQuality) : -1
                onActivated: vm.printQuality = currentValue
            }

            Label { text: "Select Paper Size"; font.bold: true }
            ComboBox {
                objectName: "paperSizeBox"
                Layout.fillWidth: true
                model: vm.paperSizes
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.paperSize) : -1
                onActivated: vm.paperSize = currentValue
            }

            Label { text: "Select Printer Port"; font.bold: true }
            ComboBox {
                objectName: "printerPortBox"
                Layout.fillWidth: true
                model: vm.printerPorts
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.printerPort) : -1
                onActivated: vm.printerPort = currentValue
            }

            TextField {
                objectName: "printerIpField"
                Layout.fillWidth: true
                placeholderText: "Printer IP Address"
                text: vm.printerIp
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextEdited: vm.printerIp = text
            }

            TextField {
                objectName: "printerTcpPortField"
                Layout.fillWidth: true
                placeholderText: "Porta TCP (predefinita " + vm.defaultTcpPort + ")"
                text: vm.tcpPort
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: vm.tcpPort = text
            }

            Label { text: "Tabella caratteri"; font.bold: true }
            ComboBox {
                objectName: "codeTableBox"
                Layout.fillWidth: true
                model: vm.codeTables
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.codeTable) : -1
                onActivated: vm.codeTable = currentValue
            }

            // Installers check a printer against the screen: each job is
            // shown in the side panel and still printed.
            Switch {
                objectName: "printPreviewSwitch"
                Layout.fillWidth: true
                text: "Anteprima stampa"
                checked: vm.printPreview
                onToggled: vm.printPreview = checked
            }

            // Off only for a network printer that does not answer it: then a
            // receipt the printer drops cannot be told from a printed one.
            Switch {
                objectName: "statusCheckSwitch"
                Layout.fillWidth: true
                visible: vm.printerPort === "WiFi"
                text: "Controlla carta e coperchio dopo ogni stampa"
                checked: vm.statusCheck
                onToggled: vm.statusCheck = checked
            }

            // The cash drawer on the printer's drawer socket: a cash sale's
            // receipt opens it, and "Apri cassetto" on the sale screen.
            Label { text: "Cassetto"; font.bold: true }
            ComboBox {
                objectName: "drawerPinBox"
                Layout.fillWidth: true
                model: vm.drawerPins
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.drawerPin) : -1
                onActivated: vm.drawerPin = currentValue
            }
            GridLayout {
                objectName: "drawerPulseFields"
                visible: vm.drawerPin !== "off"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                Label { text: "Impulso (t1 × 2 ms)" }
                Label { text: "Pausa (t2 × 2 ms)" }
                SpinBox {
                    objectName: "drawerOnTimeBox"
                    Layout.fillWidth: true
                    from: 1
                    to: 255
                    editable: true
                    value: vm.drawerOnTime
                    onValueModified: vm.drawerOnTime = value
                }
                SpinBox {
                    objectName: "drawerOffTimeBox"
                    Layout.fillWidth: true
                    from: 1
                    to: 255
                    editable: true
                    value: vm.drawerOffTime
                    onValueModified: vm.drawerOffTime = value
                }
            }

            Button {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: "Save Configuration"
                highlighted: true
                onClicked: {
                    vm.save()
                    ReceiptPreviewModel.refresh()
                }
            }

            Button {
                id: testButton
                objectName: "testPrintButton"
                Layout.fillWidth: true
                text: "Test Print Page"
                enabled: !vm.printing
                Material.background: Theme.greenDark
                Material.foreground: Theme.white
                contentItem: Row {
                    spacing: 8
                    Label {
                        text: "\u{1F5A8}\u{FE0F}"
                        color: testButton.Material.foreground
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: testButton.text
                        font: testButton.font
                        color: testButton.Material.foreground
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: vm.printTestPage()
            }
        }
    }

    Snackbar {
        id: messages
        labelObjectName: "messageText"
    }
}
