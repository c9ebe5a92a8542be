import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// RT printer settings and the test receipt. Pushed on a StackView by the
// profile menu; without one, "closeRequested" asks the owner to close it.
Page {
    id: page
    objectName: "rtPage"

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

    RtConfigurationViewModel {
        id: vm
        onMessage: (text, color) => messages.show(text, color)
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
                text: "RT Configuration"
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

            Label {
                text: "Test RT"
                font.bold: true
                font.pixelSize: 18
            }

            TextField {
                objectName: "ipAddressField"
                Layout.fillWidth: true
                placeholderText: "IP Address"
                text: vm.ipAddress
                inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoPredictiveText
                onTextEdited: vm.ipAddress = text
            }

            CheckBox {
                objectName: "usaRtCheckBox"
                text: "Usa RT"
                checked: vm.usaRt
                onToggled: vm.usaRt = checked
            }

            Label {
                objectName: "printerKindLabel"
                text: "Seleziona stampante RT:"
                visible: vm.usaRt
            }
            ComboBox {
                objectName: "printerKindBox"
                Layout.fillWidth: true
                visible: vm.usaRt
                model: vm.printers
                textRole: "text"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(vm.selectedPrinter) : -1
                onActivated: vm.selectedPrinter = currentValue
            }

            Button {
                objectName: "testRtButton"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: "Test RT"
                highlighted: true
                enabled: !vm.testing
                onClicked: vm.testRt()
            }

            Button {
                objectName: "backTextButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Indietro"
                flat: true
                onClicked: page.close()
            }
        }
    }

    Snackbar {
        id: messages
        labelObjectName: "messageText"
    }
}
