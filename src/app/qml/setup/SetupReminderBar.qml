import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// Under the app bar: what the till still lacks to certify and print a sale,
// and the way to the setup. Read again whenever the home screen is back on
// top. At the first start of a new till it opens the setup itself.
Rectangle {
    id: root
    objectName: "setupReminder"

    property StackView navigator
    readonly property alias checklist: checklist
    readonly property url setupPage: "qrc:/Lirenza/qml/setup/PrimaConfigurazionePage.qml"

    function openSetup() {
        if (root.navigator)
            root.navigator.push(root.setupPage)
    }

    // Put away until the next start, for a cashier who cannot mend it now.
    property bool dismissed: false

    visible: !dismissed && checklist.checked && checklist.missing.length > 0
    implicitHeight: visible ? row.implicitHeight + 4 : 0
    color: Theme.redPale

    SetupChecklist {
        id: checklist
    }
    Component.onCompleted: {
        checklist.refresh()
        if (checklist.pending)
            Qt.callLater(root.openSetup)
    }
    Connections {
        target: root.navigator
        function onDepthChanged() {
            if (root.navigator.depth === 1)
                checklist.refresh()
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12
        Label {
            objectName: "setupReminderText"
            Layout.fillWidth: true
            // A narrow screen gets the count; the setup's summary names them.
            text: root.width < 600 ? "Configurazione da completare (" + checklist.missing.length + ")"
                                   : "Configurazione da completare: " + checklist.missing.join(", ")
            color: Theme.redPressed
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "setupReminderButton"
            text: "Completa"
            flat: true
            Material.foreground: Theme.redPressed
            onClicked: root.openSetup()
        }
        ToolButton {
            objectName: "setupReminderDismiss"
            contentItem: AppIcon { name: "close"; color: Theme.redPressed; size: 20 }
            ToolTip.visible: hovered
            ToolTip.text: "Nascondi fino al prossimo avvio"
            onClicked: root.dismissed = true
        }
    }
}
