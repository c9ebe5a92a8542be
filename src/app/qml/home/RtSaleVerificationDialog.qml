pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// An RT sale the printer never acknowledged: only its paper tells whether the
// receipt was printed, so the user is asked instead of printing it again.
Dialog {
    objectName: "rtSaleVerification"
    anchors.centerIn: parent
    modal: true
    visible: SaleCounter.rtSaleToVerify !== ""
    title: "Scontrino RT"
    width: Math.min(460, parent ? parent.width - 32 : 460)
    Material.accent: Theme.seed
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        color: Theme.white
        radius: 6
    }
    contentItem: Label {
        objectName: "rtSaleVerificationText"
        text: SaleCounter.rtSaleToVerify
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            objectName: "rtSaleNotPrintedButton"
            text: "Non stampato"
            flat: true
            onClicked: SaleCounter.answerRtSaleToVerify(false)
        }
        Button {
            objectName: "rtSalePrintedButton"
            text: "Stampato"
            flat: true
            onClicked: SaleCounter.answerRtSaleToVerify(true)
        }
    }
}
