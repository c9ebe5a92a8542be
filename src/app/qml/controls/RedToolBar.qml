import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lirenza

// The red app bar shared by the home screen and the pages opened over it.
ToolBar {
    Material.foreground: Theme.white
    background: Rectangle {
        color: Theme.red
        Rectangle {
            anchors.top: parent.bottom
            width: parent.width
            height: 3
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.shadow }
                GradientStop { position: 1; color: Theme.shadowClear }
            }
        }
    }
}
