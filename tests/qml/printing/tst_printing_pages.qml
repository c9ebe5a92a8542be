import QtQuick
import QtQuick.Controls
import QtTest
import Lirenza

Item {
    id: root
    width: 480
    height: 800

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item { objectName: "menu" }
    }

    // A host page that loads the settings page under its own app bar.
    Component {
        id: hostComponent
        Page {
            property alias content: loader.item
            header: ToolBar { objectName: "hostHeader" }
            Loader {
                id: loader
                anchors.fill: parent
                source: "qrc:/Lirenza/qml/printing/RTPage.qml"
            }
        }
    }

    TestCase {
        name: "PrintingPages"
        when: windowShown

        function cleanup() {
            while (stack.depth > 1)
                stack.pop(null, StackView.Immediate)
        }

        function openPage(url) {
            const page = stack.push(url, {}, StackView.Immediate)
            verify(page, url)
            // Input reaches the page only once the stack has settled.
            tryCompare(stack, "busy", false)
            waitForRendering(page)
            return page
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }

        function labelTexts(item) {
            let texts = []
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.text !== undefined && c.visible)
                    texts.push(String(c.text))
                texts = texts.concat(labelTexts(c))
            }
            return texts
        }

        function test_printerConfigurationPage() {
            const page = openPage("qrc:/Lirenza/qml/printing/PrinterConfigurationPage.qml")
            compare(child(page, "pageTitle").text, "Printer Configuration")
            const texts = labelTexts(page.contentItem)
            for (const t of ["Select Printer Type", "Select Print Quality", "Select Paper Size", "Select Printer Port",
                             "Save Configuration", "Test Print Page"])
                verify(texts.indexOf(t) >= 0, t)
            compare(child(page, "printerIpField").placeholderText, "Printer IP Address")

            const paper = child(page, "paperSizeBox")
            compare(paper.count, 2)
            compare(paper.textAt(0), "Paper Size 58 mm")
            compare(paper.textAt(1), "Paper Size 80 mm")
            compare(paper.displayText, "Paper Size 58 mm")
            compare(child(page, "printerTypeBox").displayText, "Thermal Printer")
            compare(child(page, "printQualityBox").displayText, "High")
            const port = child(page, "printerPortBox")
            compare(port.displayText, "USB")
            compare([port.textAt(0), port.textAt(1), port.textAt(2)], ["USB", "Bluetooth", "WiFi"])

            const table = child(page, "codeTableBox")
            compare([table.textAt(0), table.textAt(1), table.textAt(2)], ["WPC1252 (16)", "PC858 (19)", "Nessuna"])
            compare(table.displayText, "WPC1252 (16)")
            verify(texts.indexOf("Tabella caratteri") >= 0)
            table.currentIndex = 2
            table.activated(2)
            compare(page.viewModel.codeTable, "none")
            const tcp = child(page, "printerTcpPortField")
            compare(tcp.placeholderText, "Porta TCP (predefinita " + page.viewModel.defaultTcpPort + ")")
            // A port out of range is refused on Save, in Italian.
            tcp.forceActiveFocus()
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_0)
            compare(page.viewModel.tcpPort, "70000")
            mouseClick(child(page, "saveButton"))
            tryCompare(page.messageBar, "visible", true)
            compare(child(page.messageBar, "messageText").text, "Porta TCP non valida: inserire un numero da 1 a 65535")
            tcp.clear()
            tcp.textEdited()
            compare(page.viewModel.tcpPort, "")

            // Picking a paper size reaches the screen at once.
            paper.currentIndex = 1
            paper.activated(1)
            compare(page.viewModel.paperSize, "80")

            mouseClick(child(page, "saveButton"))
            tryCompare(page.messageBar, "visible", true)
            compare(child(page.messageBar, "messageText").text, "Configuration saved!")

            mouseClick(child(page, "backButton"))
            compare(stack.depth, 1)
            tryCompare(stack, "busy", false)

            // Saved: the next visit shows 80 mm again.
            const again = openPage("qrc:/Lirenza/qml/printing/PrinterConfigurationPage.qml")
            compare(child(again, "paperSizeBox").displayText, "Paper Size 80 mm")
        }

        function test_hostedPageHasNoBarOfItsOwn() {
            const host = stack.push(hostComponent, {}, StackView.Immediate)
            tryCompare(stack, "busy", false)
            verify(host.content)
            compare(host.content.hosted, true)
            compare(child(host.content, "pageHeader").visible, false)
            stack.pop(null, StackView.Immediate)
            const direct = openPage("qrc:/Lirenza/qml/printing/PrinterConfigurationPage.qml")
            compare(direct.hosted, false)
            compare(child(direct, "pageHeader").visible, true)
        }

        function test_rtPage() {
            const page = openPage("qrc:/Lirenza/qml/printing/RTPage.qml")
            compare(child(page, "pageTitle").text, "RT Configuration")
            const usa = child(page, "usaRtCheckBox")
            const kind = child(page, "printerKindBox")
            compare(usa.text, "Usa RT")
            compare(usa.checked, false)
            compare(kind.visible, false)
            compare(child(page, "printerKindLabel").visible, false)
            compare(child(page, "ipAddressField").placeholderText, "IP Address")
            compare(child(page, "testRtButton").text, "Test RT")
            compare(child(page, "backTextButton").text, "Indietro")

            // No address: red message.
            mouseClick(child(page, "testRtButton"))
            tryCompare(page.messageBar, "visible", true)
            compare(page.messageBar.colorName, "red")
            compare(page.messageBar.text, "Please enter the printer's IP address.")

            // Address typed, RT off: orange message, nothing sent.
            const field = child(page, "ipAddressField")
            field.forceActiveFocus()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_0)
            compare(page.viewModel.ipAddress, "10")
            mouseClick(child(page, "testRtButton"))
            compare(page.messageBar.colorName, "orange")
            compare(page.messageBar.text, "RT is disabled. Enable 'Usa RT' to proceed.")

            mouseClick(usa)
            compare(page.viewModel.usaRt, true)
            tryCompare(kind, "visible", true)
            compare(child(page, "printerKindLabel").text, "Seleziona stampante RT:")
            compare([kind.textAt(0), kind.textAt(1)], ["Epson", "Edit"])
            compare(kind.displayText, "Epson")
            kind.currentIndex = 1
            kind.activated(1)
            compare(page.viewModel.selectedPrinter, "edit")

            mouseClick(usa)
            tryCompare(kind, "visible", false)

            const back = child(page, "backTextButton")
            mouseClick(back)
            compare(stack.depth, 1)

            const again = openPage("qrc:/Lirenza/qml/printing/RTPage.qml")
            compare(child(again, "ipAddressField").text, "10")
            mouseClick(child(again, "backButton"))
            compare(stack.depth, 1)
        }
    }
}
