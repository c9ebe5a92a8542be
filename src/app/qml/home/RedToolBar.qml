import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The red app bar shared by the home screen and the pages opened over it.
ToolBar {
    Material.foreground: "white"
    background: Rectangle {
        color: Material.color(Material.Red)
        Rectangle {
            anchors.top: parent.bottom
            width: parent.width
            height: 3
            gradient: Gradient {
                GradientStop { position: 0; color: "#40000000" }
                GradientStop { position: 1; color: "#00000000" }
            }
        }
    }
}
