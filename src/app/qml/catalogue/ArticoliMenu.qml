import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lirenza

// The "Articoli" tab: browse, search by barcode and re-stock the catalogue,
// add, change and remove categories and items.
Page {
    id: root
    objectName: "articoliMenu"

    property alias catalogue: menuModel.catalogue
    readonly property alias viewModel: menuModel
    property alias currentTab: tabBar.currentIndex

    ArticoliMenuViewModel {
        id: menuModel
        onMessage: (text, milliseconds) => messageBar.show(text, "", milliseconds)
    }

    header: TabBar {
        id: tabBar
        objectName: "articoliTabBar"
        Material.accent: Theme.seed
        Repeater {
            model: [
                { label: "Lista", icon: "list", name: "tabLista" },
                { label: "Aggiungi", icon: "add", name: "tabAggiungi" },
                { label: "Modifica", icon: "edit", name: "tabModifica" },
                { label: "Rimuovi", icon: "delete", name: "tabRimuovi" },
                { label: "Opzioni", icon: "tools", name: "tabOpzioni" }
            ]
            TabButton {
                id: tab
                required property var modelData
                required property int index
                objectName: modelData.name
                height: 64
                readonly property color tint: tabBar.currentIndex === index ? Theme.red : Theme.black
                contentItem: Column {
                    spacing: 2
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.modelData.icon
                        color: tab.tint
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.modelData.label
                        color: tab.tint
                        font.pixelSize: 14
                        font.bold: tabBar.currentIndex === tab.index
                    }
                }
            }
        }
    }

    // The text fields shared by "Aggiungi" and "Modifica" are written through
    // to the view-model, so both tabs show the same text.
    component SharedField: TextField {
        id: field
        property string value
        signal edited(string text)
        text: value
        onTextChanged: if (text !== value) edited(text)
        Layout.fillWidth: true
        font.pixelSize: 16
        Material.accent: Theme.seed
    }
    component WideButton: Button {
        id: wideButton
        Layout.fillWidth: true
        implicitHeight: 52
        font.pixelSize: 16
        font.bold: true
        background: Rectangle {
            radius: 8
            color: wideButton.pressed ? Theme.redPressed : Theme.red
        }
        contentItem: Label {
            text: wideButton.text
            font: wideButton.font
            color: Theme.white
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    component FormPage: Flickable {
        default property alias fields: form.data
        contentHeight: form.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: form
            width: Math.min(parent.width - 48, 640)
            x: (parent.width - width) / 2
            y: 24
            spacing: 14
        }
    }
    component SectionTitle: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        font.pixelSize: 18
        font.bold: true
        color: Theme.grey800
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabBar.currentIndex

        // ---- Lista ----
        Item {
            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                TextField {
                    id: searchField
                    objectName: "barcodeSearchField"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    placeholderText: "Cerca per Barcode"
                    inputMethodHints: Qt.ImhDigitsOnly
                    leftPadding: 44
                    font.pixelSize: 16
                    Material.accent: Theme.seed
                    onTextChanged: menuModel.searchText = text
                    AppIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        color: Theme.grey600
                    }
                }

                ListView {
                    id: catalogueList
                    objectName: "catalogueList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: menuModel.listModel
                    reuseItems: true
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Loader {
                        id: rowLoader
                        required property string kind
                        required property string name
                        required property string category
                        required property string detail
                        required property var stock
                        required property bool expanded
                        required property bool duplicateBarcode
                        width: ListView.view.width
                        sourceComponent: kind === "header" ? groupHeader : itemRow

                        Component {
                            id: groupHeader
                            Rectangle {
                                objectName: "categoryHeader"
                                property string text: rowLoader.name
                                implicitHeight: 52
                                color: Theme.grey50
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 1
                                    color: Theme.grey300
                                }
                                Label {
                                    anchors.left: parent.left
                                    anchors.leftMargin: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: rowLoader.name
                                    font.bold: true
                                    font.pixelSize: 17
                                }
                                AppIcon {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: rowLoader.expanded ? "expandLess" : "expandMore"
                                    color: Theme.grey700
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: menuModel.listModel.toggleGroup(rowLoader.category)
                                }
                            }
                        }
                        Component {
                            id: itemRow
                            CatalogueItemRow {
                                name: rowLoader.name
                                detail: rowLoader.detail
                                duplicateBarcode: rowLoader.duplicateBarcode
                                stock: rowLoader.stock === undefined ? 0 : rowLoader.stock
                                changeStock: (item, text, sign) => menuModel.changeStock(item, text, sign)
                            }
                        }
                    }
                }
            }
        }

        // ---- Aggiungi ----
        FormPage {
            SectionTitle { text: "Categoria" }
            SharedField {
                objectName: "newCategoryField"
                placeholderText: "Nuova Categoria"
                value: menuModel.categoryNameText
                onEdited: t => menuModel.categoryNameText = t
            }
            WideButton {
                objectName: "addCategoryButton"
                text: "Aggiungi Categoria"
                onClicked: OperatorGate.request("catalogo", () => menuModel.addCategoryPressed())
            }
            SectionTitle { text: "Articolo" }
            ChoiceBox {
                objectName: "addCategoryChoice"
                Layout.fillWidth: true
                hint: "Seleziona Categoria"
                model: menuModel.categoryNames
                chosen: menuModel.addCategory
                onChose: v => menuModel.addCategory = v
            }
            SharedField {
                objectName: "newItemField"
                placeholderText: "Nuovo Articolo"
                value: menuModel.itemNameText
                onEdited: t => menuModel.itemNameText = t
            }
            SharedField {
                objectName: "newPriceField"
                placeholderText: "Prezzo (€)"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                value: menuModel.priceText
                onEdited: t => menuModel.priceText = t
            }
            SharedField {
                objectName: "newBarcodeField"
                placeholderText: "Barcode"
                inputMethodHints: Qt.ImhDigitsOnly
                value: menuModel.barcodeText
                onEdited: t => menuModel.barcodeText = t
            }
            ChoiceBox {
                objectName: "addVatChoice"
                Layout.fillWidth: true
                hint: "Seleziona Codice IVA"
                model: menuModel.vatCodes
                chosen: menuModel.addVatCode
                onChose: v => menuModel.addVatCode = v
            }
            WideButton {
                objectName: "addItemButton"
                text: "Aggiungi Articolo"
                onClicked: OperatorGate.request("catalogo", () => menuModel.addItemPressed())
            }
        }

        // ---- Modifica ----
        FormPage {
            SectionTitle { text: "Categoria" }
            ChoiceBox {
                objectName: "editCategoryChoice"
                Layout.fillWidth: true
                hint: "Seleziona Categoria"
                model: menuModel.categoryNames
                chosen: menuModel.editCategory
                onChose: v => menuModel.chooseEditCategory(v)
            }
            SharedField {
                objectName: "renameCategoryField"
                placeholderText: "Nuovo Nome Categoria"
                value: menuModel.categoryNameText
                onEdited: t => menuModel.categoryNameText = t
            }
            WideButton {
                objectName: "modifyCategoryButton"
                text: "Modifica Categoria"
                onClicked: OperatorGate.request("catalogo", () => menuModel.modifyCategoryPressed())
            }
            SectionTitle { text: "Articolo" }
            ChoiceBox {
                objectName: "editItemChoice"
                Layout.fillWidth: true
                hint: "Seleziona Articolo"
                model: menuModel.editItems
                chosen: menuModel.editItem
                onChose: v => menuModel.chooseEditItem(v)
            }
            SharedField {
                objectName: "renameItemField"
                placeholderText: "Nuovo Nome Articolo"
                value: menuModel.itemNameText
                onEdited: t => menuModel.itemNameText = t
            }
            SharedField {
                objectName: "newItemPriceField"
                placeholderText: "Nuovo Prezzo (€)"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                value: menuModel.priceText
                onEdited: t => menuModel.priceText = t
            }
            SharedField {
                objectName: "newItemBarcodeField"
                placeholderText: "Nuovo Barcode"
                inputMethodHints: Qt.ImhDigitsOnly
                value: menuModel.barcodeText
                onEdited: t => menuModel.barcodeText = t
            }
            ChoiceBox {
                objectName: "editVatChoice"
                Layout.fillWidth: true
                hint: "Seleziona Codice IVA"
                model: menuModel.vatCodes
                chosen: menuModel.editVatCode
                onChose: v => menuModel.chooseEditVatCode(v)
            }
            WideButton {
                objectName: "modifyItemButton"
                text: "Modifica Articolo"
                onClicked: OperatorGate.request("catalogo", () => menuModel.modifyItemPressed())
            }
            // The item code of a scale label is the item's barcode; its
            // price per kg is the item's price.
            SectionTitle { text: "Etichette bilancia" }
            TextField {
                id: scalePatternsField
                objectName: "scalePatternsField"
                Layout.fillWidth: true
                placeholderText: "Formati, es. 21IIIIIPPPPPC 28IIIIIWWWWWC"
                font.capitalization: Font.AllUppercase
                Component.onCompleted: text = menuModel.scalePatternsText()
            }
            WideButton {
                objectName: "saveScalePatternsButton"
                text: "Salva Formati"
                onClicked: OperatorGate.request("catalogo", () => {
                    if (menuModel.saveScalePatterns(scalePatternsField.text))
                        scalePatternsField.text = menuModel.scalePatternsText()
                })
            }
        }

        // ---- Rimuovi ----
        FormPage {
            SectionTitle { text: "Categoria" }
            ChoiceBox {
                objectName: "removeCategoryChoice"
                Layout.fillWidth: true
                hint: "Seleziona Categoria"
                model: menuModel.categoryNames
                chosen: menuModel.removeCategoryChoice
                onChose: v => menuModel.chooseRemoveCategory(v)
            }
            WideButton {
                objectName: "removeCategoryButton"
                text: "Elimina Categoria"
                onClicked: OperatorGate.request("catalogo", () => removalDialog.ask(
                    "Elimina categoria", menuModel.removeCategoryQuestion(), () => menuModel.removeCategoryPressed()))
            }
            SectionTitle { text: "Articolo" }
            ChoiceBox {
                objectName: "removeItemChoice"
                Layout.fillWidth: true
                hint: "Seleziona Articolo"
                model: menuModel.removeItems
                chosen: menuModel.removeItemChoice
                onChose: v => menuModel.removeItemChoice = v
            }
            WideButton {
                objectName: "removeItemButton"
                text: "Elimina Articolo"
                onClicked: OperatorGate.request("catalogo", () => removalDialog.ask(
                    "Elimina articolo", menuModel.removeItemQuestion(), () => menuModel.removeItemPressed()))
            }
        }

        // ---- Opzioni ----
        FormPage {
            SectionTitle { text: "Importo libero" }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Codice IVA di un importo digitato sul tastierino per un articolo senza prezzo e senza codice IVA (come \"Personalizzato\"). Alla cassa si può scegliere un altro codice per ogni importo."
                color: Theme.grey800
            }
            ChoiceBox {
                objectName: "freeAmountVatChoice"
                Layout.fillWidth: true
                hint: "Seleziona Codice IVA"
                model: menuModel.vatCodes
                chosen: menuModel.catalogue ? menuModel.catalogue.freeAmountVatCode : ""
                onChose: v => menuModel.catalogue.freeAmountVatCode = v
            }
        }
    }

    // A removal takes the items and their stock with it: it is confirmed
    // with what goes named. Without the choices it needs nothing is asked.
    Dialog {
        id: removalDialog
        objectName: "removalDialog"
        property var confirmAction: null
        property alias question: removalText.text

        function ask(title, question, action) {
            if (question === "")
                return
            removalDialog.title = title
            removalDialog.question = question
            removalDialog.confirmAction = action
            open()
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        modal: true
        Label {
            id: removalText
            objectName: "removalText"
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 16
        }
        footer: DialogButtonBox {
            Button {
                objectName: "removalCancel"
                text: "Annulla"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "removalConfirm"
                text: "Elimina"
                flat: true
                Material.foreground: Theme.red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            const action = confirmAction
            confirmAction = null
            if (action)
                action()
        }
        onRejected: confirmAction = null
    }

    Snackbar {
        id: messageBar
        objectName: "articoliMessageBar"
    }
}
