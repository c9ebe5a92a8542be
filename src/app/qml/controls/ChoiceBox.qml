import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// A drop-down of plain texts that shows its hint while nothing (or a value
// that is not among its choices) is chosen. The choice itself lives in the
// view-model: `chosen` reflects it and `chose` asks to change it.
ComboBox {
    id: root

    property string hint
    property string chosen
    signal chose(string value)

    // Picks a value by its text, as a tap on it would (used by automation).
    function choose(value) {
        const i = model.indexOf(value)
        if (i < 0)
            return false
        root.chose(value)
        return true
    }

    Material.accent: Theme.seed
    implicitHeight: 56
    font.pixelSize: 16
    currentIndex: model.indexOf(chosen)
    displayText: model.indexOf(chosen) >= 0 ? chosen : hint
    onActivated: index => {
        root.chose(model[index])
        currentIndex = Qt.binding(() => model.indexOf(root.chosen))
    }
}
