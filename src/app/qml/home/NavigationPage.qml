import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// A page pushed over the home screen: red app bar with a back arrow and the
// title, and the page content below. The content comes from a QML file of the
// module; while that file is not there, a placeholder stands in.
Page {
    id: root
    objectName: "navigationPage"

    property string pageTitle
    property url source
    property StackView stack: StackView.view
    readonly property alias content: contentLoader.item
    readonly property bool placeholder: contentLoader.sourceComponent === placeholderComponent

    header: RedToolBar {
        height: 56
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "backButton"
                contentItem: AppIcon { name: "back"; color: Theme.white }
                onClicked: root.stack.pop()
            }
            Label {
                objectName: "navigationTitle"
                Layout.fillWidth: true
                text: root.pageTitle
                color: Theme.white
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }

    Component {
        id: placeholderComponent
        PlaceholderPage { pageTitle: root.pageTitle }
    }

    Loader {
        id: contentLoader
        anchors.fill: parent
        sourceComponent: {
            if (root.source.toString() === "")
                return placeholderComponent
            const component = Qt.createComponent(root.source)
            return component.status === Component.Ready ? component : placeholderComponent
        }
        // A page that brings its own title bar (to stand alone) shows only
        // this one here.
        onLoaded: {
            if (item instanceof Page && item.header)
                item.header.visible = false
        }
    }
}
