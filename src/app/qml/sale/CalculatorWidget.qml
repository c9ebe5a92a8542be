import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The price keypad: amounts typed in cents, "×" for quantities, "%" and "⏎"
// for a discount on the whole cart. Keys never take the keyboard focus, so
// the scanner field keeps it.
Item {
    id: root
    objectName: "calculatorWidget"

    property CalculatorController controller: null
    property real windowWidth: width
    property real windowHeight: height
    readonly property bool wide: windowWidth > 1000
    readonly property alias calculator: logic

    // The VAT code the typed amount goes to, and the codes offered; without
    // codes (the keypad that only serves for discounts) no picker is shown.
    property string vatCode: ""
    property var vatCodes: []
    readonly property bool picksVat: vatCodes.length > 0

    signal valueReported(real value)
    signal vatCodeChosen(string code)

    Calculator {
        id: logic
        controller: root.controller
        cart: SaleCounter.cart
        onValueReported: value => root.valueReported(value)
    }

    readonly property real spacing: 4
    // Text 1.5 % of the window width and keys 7 % of its height when wide,
    // 4 % and 10 % otherwise; both shrink so the four rows always fit, since
    // the grid does not scroll.
    readonly property real specFontSize: windowWidth * (wide ? 0.015 : 0.04)
    readonly property real specKeyHeight: windowHeight * (wide ? 0.07 : 0.10)
    readonly property real displayHeight: Math.min(Math.max(specFontSize * 2, 28), height / 5)
    readonly property real pickerHeight: picksVat ? Math.min(44, height / 8) : 0
    readonly property real keyHeight: Math.max(0, Math.min(specKeyHeight,
        (height - displayHeight - pickerHeight - (picksVat ? 5 : 4) * spacing) / 4))
    readonly property real fontSize: Math.max(8, Math.min(specFontSize, keyHeight * 0.5))

    Column {
        anchors.fill: parent
        spacing: root.spacing

        ComboBox {
            id: vatPicker
            objectName: "calculatorVatChoice"
            visible: root.picksVat
            width: parent.width
            height: root.pickerHeight
            focusPolicy: Qt.NoFocus
            model: root.vatCodes
            currentIndex: root.vatCodes.indexOf(root.vatCode)
            displayText: "IVA " + root.vatCode
            font.pixelSize: Math.max(12, Math.min(16, root.pickerHeight * 0.4))
            Material.accent: Theme.seed
            onActivated: index => root.vatCodeChosen(root.vatCodes[index])
            // Picks a code by its text, as a tap on it would (automation).
            function choose(code) {
                const i = root.vatCodes.indexOf(code)
                if (i < 0)
                    return false
                root.vatCodeChosen(code)
                return true
            }
        }

        Label {
            objectName: "calculatorDisplay"
            width: parent.width
            height: root.displayHeight
            text: logic.display
            font.bold: true
            font.pixelSize: root.fontSize
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideLeft
            rightPadding: 8
        }

        Grid {
            columns: 4
            spacing: root.spacing
            Repeater {
                model: logic.keys
                delegate: Button {
                    required property string modelData
                    readonly property bool isAction: logic.isActionKey(modelData)
                    objectName: "calcKey_" + modelData
                    width: (root.width - 3 * root.spacing) / 4
                    height: root.keyHeight
                    topInset: 0
                    bottomInset: 0
                    leftInset: 0
                    rightInset: 0
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    text: modelData
                    font.pixelSize: root.fontSize
                    Material.background: isAction ? Theme.red : Theme.white
                    Material.foreground: isAction ? Theme.white : Theme.black
                    onClicked: logic.press(modelData)
                }
            }
        }
    }
}
