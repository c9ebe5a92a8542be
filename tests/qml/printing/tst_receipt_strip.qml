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
