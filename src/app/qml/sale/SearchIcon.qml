import QtQuick

// A magnifying glass drawn in one colour.
Item {
    id: root
    property color color: "black"

    Rectangle {
        x: 0
        y: 0
        width: root.width * 0.68
        height: width
        radius: width / 2
        color: "transparent"
        border.color: root.color
        border.width: Math.max(2, root.width * 0.12)
    }
    Rectangle {
        width: root.width * 0.42
        height: Math.max(2, root.width * 0.14)
        radius: height / 2
        color: root.color
        x: root.width * 0.56
        y: root.height * 0.72
        rotation: 45
        transformOrigin: Item.Left
    }
}
