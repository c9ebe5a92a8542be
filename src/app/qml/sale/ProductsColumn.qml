import QtQuick
import QtQuick.Controls
import Lirenza

// Categories, the search field under "Cerca", and the product grid.
Item {
    id: root
    objectName: "productsColumn"

    property WindowsPosViewModel viewModel

    signal focusBarcodeRequested
    signal productTapped(string name)

    CategorySelection {
        id: chips
        anchors.left: parent.left
        anchors.right: parent.right
        categories: root.viewModel ? root.viewModel.categories : []
        selected: root.viewModel ? root.viewModel.selectedCategory : ""
        onCategoryTapped: name => {
            root.viewModel.selectCategory(name)
            root.focusBarcodeRequested()
        }
    }

    CustomSearchBar {
        id: search
        anchors.top: chips.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.viewModel && root.viewModel.searching
        height: visible ? implicitHeight : 0
        query: root.viewModel ? root.viewModel.searchQuery : ""
        onSearchChanged: text => root.viewModel.searchQuery = text
    }

    Label {
        objectName: "noCategoryText"
        anchors.centerIn: grid
        visible: !root.viewModel || root.viewModel.selectedCategory === ""
        text: "Seleziona una categoria"
        font.pixelSize: 24
    }

    ProductGrid {
        id: grid
        anchors.top: search.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.viewModel && root.viewModel.selectedCategory !== ""
        products: root.viewModel ? root.viewModel.products : null
        onProductTapped: name => root.productTapped(name)
    }
}
