import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// A text field whose name stays above it once it is filled or focused, so a
// filled form still says what each value is.
TextField {
    id: field

    property string label

    placeholderText: label
    topPadding: 24

    Label {
        objectName: field.objectName + "Label"
        x: field.leftPadding
        y: 4
        visible: field.activeFocus || field.text !== ""
        text: field.label
        font.pixelSize: 12
        color: field.activeFocus ? field.Material.accentColor : Theme.grey600
    }
}
