import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// In the app bar while the last backup failed, until one succeeds: opens
// "Backup adesso". After a restore, says what came back.
Item {
    id: root
    objectName: "backupFailureMark"

    implicitWidth: mark.visible ? mark.implicitWidth : 0
    implicitHeight: mark.implicitHeight
    visible: vm.failure !== ""

    BackupViewModel {
        id: vm
        // Once the window exists: the notice is there from the start.
        onChanged: Qt.callLater(root.showNotice)
    }

    function showNotice() {
        if (vm.notice !== "" && !(restored.item && restored.item.opened) && root.Window.window)
            root.built(restored).open()
    }

    // The dialogs are built when first opened (the mark is on every start's
    // first screen) and then kept; synchronous, so they show at once.
    function built(loader) {
        loader.active = true
        return loader.item
    }

    AbstractButton {
        id: mark
        objectName: "backupFailureButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: vm.failure !== ""
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "Ultimo backup non riuscito: " + vm.failure
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        contentItem: Label {
            text: "⚠ Backup non riuscito"
            font.pixelSize: 15
            font.bold: true
            color: Theme.errorRed
        }
        background: Rectangle {
            color: Theme.white
            radius: 4
        }
        onClicked: {
            // By address: its file (and the file dialogs it imports) is read
            // only when the mark is first pressed.
            if (!backup.item)
                backup.setSource("qrc:/Lirenza/qml/profile/BackupDialog.qml",
                                 { parent: root.Overlay.overlay, startAtOnce: false })
            backup.item.open()
        }
    }

    Loader {
        id: backup
    }

    Loader {
        id: restored
        active: false
        sourceComponent: Dialog {
            id: restoredDialog
            objectName: "restoredDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width - 32 : 520, 520)
            modal: true
            title: "Ripristino completato"
            closePolicy: Popup.NoAutoClose
            background: Rectangle {
                color: Theme.white
                radius: 6
            }
            contentItem: Label {
                objectName: "restoredNoticeLabel"
                text: vm.notice
                wrapMode: Text.WordWrap
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "restoredOkButton"
                    text: "OK"
                    flat: true
                    onClicked: {
                        vm.clearNotice()
                        restoredDialog.close()
                    }
                }
            }
        }
    }
}
