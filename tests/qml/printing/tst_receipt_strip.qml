import QtQuick
import QtTest
import Lirenza

Item {
    id: root
    width: 600
    height: 1400

    // A dark desk under the strip, so a grab tells paper from no paper.
    Rectangle {
        anchors.fill: strip
        color: "black"
    }
    ReceiptStrip {
        id: strip
        width: 400
        printedAt: "10:15:00"
    }

    // A phone's window, and the panel over it.
    Item {
        id: phone
        width: 360
        height: 640
    }
    Component {
        id: panelComponent
        ReceiptPanel {}
    }

    Component {
        id: panelList
        ListView {
            width: 400
            height: 600
            spacing: 20
            model: ListModel {}
            delegate: ReceiptStrip {
                required property var model
                width: 376
                columns: 32
                bytes: model.bytes
                printedAt: model.printedAt
            }
        }
    }

    TestCase {
        name: "ReceiptStrip"
        when: windowShown

        // A centred bold heading, a double-size line, a cut.
        readonly property string job: "\x1b@\x1ba\x01\x1bE\x01Bar Sport\n\x1bE\x00\x1d!\x11BIG\n\x1d!\x00\x1ba\x00"
                                      + "Caffe 1.00\n\n\x1dV0"

        function init() {
            strip.columns = 32
            strip.bytes = job
        }

        function test_linesAndPaperWidth() {
            compare(strip.paper.texts, ["Bar Sport", "BIG", "Caffe 1.00", "", "<CUT>"])
            compare(strip.paper.cutCount, 1)
            compare(strip.paper.qrCount, 0)
            // 12 dots a column and a margin of 16 dots each side.
            compare(strip.paper.paperWidth, 32 * 12 + 32)
            strip.columns = 48
            compare(strip.paper.paperWidth, 48 * 12 + 32)
            strip.columns = 42
            compare(strip.paper.paperWidth, 42 * 12 + 32)
        }

        // A job that opened the cash drawer carries a small mark beside its
        // time; the paper is the same. "Apri cassetto" prints nothing: only
        // the mark shows.
        function test_drawerMark_data() {
            return [
                {tag: "receipt", bytes: job, mark: false, lines: 4},
                {tag: "cash receipt", bytes: "\x1b@\x1bp\x00\x19\x7d" + job.substring(2), mark: true, lines: 4},
                {tag: "drawer only", bytes: "\x1b@\x1bp\x01\x19\x7d", mark: true, lines: 0}
            ]
        }
        function test_drawerMark(data) {
            strip.bytes = data.bytes
            const mark = findChild(strip, "drawerOpenedMark")
            verify(mark)
            compare(mark.visible, data.mark)
            compare(mark.text, "cassetto aperto")
            compare(strip.paper.texts.filter(t => t !== "<CUT>").length, data.lines)
            if (data.mark)
                verify(strip.paper.y >= mark.height, "the paper starts below the mark")
        }

        function test_scaledToTheStrip() {
            compare(strip.paper.width, 400)
            fuzzyCompare(strip.paper.height, 400 * strip.paper.paperHeight / strip.paper.paperWidth, 0.5)
            verify(strip.height > strip.paper.height)
            // Never blown up past twice the natural size.
            strip.width = 2000
            compare(strip.paper.width, strip.paper.paperWidth * 2)
            strip.width = 400
        }

        function test_doubleHeightIsTaller() {
            const plain = strip.paper.paperHeight
            strip.bytes = job.replace("\x1d!\x11", "\x1d!\x00")
            compare(plain - strip.paper.paperHeight, 24)
        }

        // Strips added one after another to a list, as the printing panel
        // does: laid out without a binding loop, the stamp above the paper.
        function test_stripsInAList() {
            failOnWarning(/Binding loop/)
            const view = createTemporaryObject(panelList, root)
            // The panel is hidden and shown again around each printout.
            for (let i = 0; i < 4; ++i) {
                view.visible = false
                view.model.insert(0, { bytes: job, printedAt: "10:1" + i + ":00" })
                view.visible = true
                waitForRendering(view)
            }
            view.model.append({ bytes: job, printedAt: "" })
            tryCompare(view, "count", 5)
            const first = view.itemAtIndex(0)
            const stamp = findChild(first, "receiptStamp")
            compare(stamp.text, "10:13:00")
            verify(stamp.implicitHeight > 0)
            compare(first.paper.y, stamp.implicitHeight + 4)
            compare(first.height, stamp.implicitHeight + 4 + first.paper.height)
            view.positionViewAtEnd()
            tryVerify(() => view.itemAtIndex(4) !== null)
            const last = view.itemAtIndex(4)
            compare(last.paper.y, 4)
            compare(last.height, 4 + last.paper.height)
        }

        // On a phone the panel covers the screen, and its title ends
        // before its buttons.
        function test_panelOnAPhone() {
            const panel = createTemporaryObject(panelComponent, root, {parent: phone})
            compare(panel.width, 360)
            panel.open()
            tryCompare(panel, "opened", true)
            const title = findChild(panel.contentItem, "receiptPanelTitle")
            const clear = findChild(panel.contentItem, "receiptPanelClear")
            const titleEnd = title.mapToItem(panel.contentItem, title.width, 0).x
            const clearStart = clear.mapToItem(panel.contentItem, 0, 0).x
            verify(title.x >= 0 && titleEnd <= clearStart, titleEnd + " > " + clearStart)
            verify(!title.truncated)
            panel.close()
        }

        function test_inkAndTear() {
            const image = grabImage(strip.paper)
            const scale = strip.paper.width / strip.paper.paperWidth
            // Ink in the bold heading, centred on the first line.
            let ink = 0
            for (let x = 150; x < 270; x += 2)
                for (let y = 12; y < 36; y += 2)
                    if (image.pixel(Math.floor(x * scale), Math.floor(y * scale)).r < 0.4)
                        ++ink
            verify(ink > 10, "ink " + ink)
            // The cut tears the bottom: near the edge there is paper in the
            // teeth and desk between them.
            const y = image.height - 3
            let clear = 0
            let paper = 0
            for (let x = 0; x < image.width; ++x) {
                if (image.pixel(x, y).r < 0.5)
                    ++clear
                else
                    ++paper
            }
            verify(clear > 10 && paper > 10, "clear " + clear + ", paper " + paper)
        }
    }
}
