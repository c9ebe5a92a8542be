import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The takings actions of the app bar: from 500 px the details button, the
// day's total and the close button; narrower, one overflow menu.
Item {
    id: root
    objectName: "responsiveAppBarActions"

    property real dailyTotal: 0
    property real windowWidth: 1280
    // A daily close runs: a second one cannot be started.
    property bool closing: false
    readonly property bool wide: windowWidth >= 500
    readonly property string totalText: Number(dailyTotal).toFixed(2)

    signal reset
    signal showDetails
    signal sendPending

    implicitWidth: wide ? wideRow.implicitWidth : moreButton.implicitWidth
    implicitHeight: wide ? wideRow.implicitHeight : moreButton.implicitHeight

    RowLayout {
        id: wideRow
        visible: root.wide
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        ToolButton {
            objectName: "detailsButton"
            ToolTip.visible: hovered
            ToolTip.text: "Dettaglio incasso"
            contentItem: AppIcon { name: "info"; color: parent.enabled ? Theme.white : Theme.redSoft }
            onClicked: root.showDetails()
        }
        Label {
            objectName: "dailyTotalLabel"
            text: "Incasso: €" + root.totalText
            color: Theme.white
            font.pixelSize: 17
            font.bold: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
        }
        ToolButton {
            objectName: "resetButton"
            enabled: !root.closing
            ToolTip.visible: hovered
            ToolTip.text: "Reset incasso"
            contentItem: AppIcon { name: "refresh"; color: parent.enabled ? Theme.white : Theme.redSoft }
            onClicked: root.reset()
        }
    }

    ToolButton {
        id: moreButton
        objectName: "overflowButton"
        visible: !root.wide
        anchors.verticalCenter: parent.verticalCenter
        contentItem: AppIcon { name: "more"; color: Theme.white }
        onClicked: {
            overflowMenu.active = true
            overflowMenu.item.open()
        }

        // Built when first opened (it has no place on the wide bar, and its
        // entries are costly to build at start), then kept.
        Loader {
            id: overflowMenu
            active: false
            sourceComponent: Menu {
                objectName: "overflowMenu"
                y: moreButton.height
                // Wide enough for the total in the first entry.
                width: 300
                MenuItem {
                    objectName: "menuDetails"
                    text: "Dettaglio incasso (€" + root.totalText + ")"
                    onTriggered: root.showDetails()
                }
                MenuItem {
                    objectName: "menuReset"
                    text: "Chisura giornaliera"
                    enabled: !root.closing
                    onTriggered: root.reset()
                }
                MenuItem {
                    objectName: "menuSendPending"
                    text: "Scontrini da inviare"
                    onTriggered: root.sendPending()
                }
            }
        }
    }
}
