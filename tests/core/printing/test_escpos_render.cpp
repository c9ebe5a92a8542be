#include "printing/escpos_render.h"
#include "printing/print_tap.h"
#include "printing/printer_settings.h"
#include "printing/test_page.h"
#include "printing/universal_printer_service.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "virtual_escpos_printer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using json = nlohmann::ordered_json;
using testsupport::runTask;

namespace
{
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// The QR function sequence of GS ( k: module size, error level, store, print.
QByteArray qrCommands(const QByteArray& payload, int moduleDots, char level)
{
    QByteArray out = bytes({0x1d, '(', 'k', 3, 0, 49, 67, moduleDots});
    out += bytes({0x1d, '(', 'k', 3, 0, 49, 69, level});
    const int length = int(payload.size()) + 3;
    out += bytes({0x1d, '(', 'k', length & 0xff, length >> 8, 49, 80, 48}) + payload;
    out += bytes({0x1d, '(', 'k', 3, 0, 49, 81, 48});
    return out;
}

const ReceiptLine* findText(const RenderedReceipt& r, const QString& text)
{
    for (const auto& line : r.lines)
        if (line.kind == ReceiptLine::Kind::Text && !line.runs.isEmpty() && line.runs.first().text == text)
            return &line;
    return nullptr;
}
} // namespace

// The renderer reads the bytes the real generator sends, as they leave
// through the printer tap, and any stream it is handed without failing.
class TestEscPosRender : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestContext> m_shop;
    std::unique_ptr<VirtualEscPosPrinter> m_printer;

    // A sale or void document printed through the network transport: the
    // bytes the tap saw, checked against those the printer received.
    QByteArray printDocument(const PrintableReceipt& receipt)
    {
        QSignalSpy tapped(&m_shop->app.printTap(), &PrintTap::jobSent);
        const auto lines = json::parse(R"([
          {"descrizioneProdotto":"Caffè","totale":"2.50","importoIVA":"1.804"},
          {"descrizioneProdotto":"Perché così","totale":"2.30","importoIVA":"0.996"}])");
        runTask(m_shop->app.printing().printAutomaticallyESC(
            QStringLiteral("ABCD1234"), lines, QStringLiteral("Contanti"), receipt, 0.0, 5.0));
        [&] { QTRY_COMPARE(m_printer->jobs().size(), 1); }();
        if (tapped.size() != 1 || m_printer->jobs().size() != 1)
            return {};
        const QByteArray seen = tapped.first().first().toByteArray();
        [&] { QCOMPARE(seen, m_printer->jobs().first()); }();
        return seen;
    }

private slots:
    void init()
    {
        m_shop = std::make_unique<TestContext>();
        m_printer = std::make_unique<VirtualEscPosPrinter>();
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(m_printer->port()));
        auto& prefs = m_shop->root.prefs();
        prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        auto& secure = m_shop->root.secure();
        runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport")));
        runTask(secure.write(QStringLiteral("indirizzo"), QStringLiteral("Via Roma 1, Lucca")));
        runTask(secure.write(QStringLiteral("partitaIVA"), QStringLiteral("01234567890")));
    }
    void cleanup()
    {
        m_printer.reset();
        m_shop.reset();
        qunsetenv("LIRENZA_PRINTER_PORT");
    }

    void saleAndVoidDocuments_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("kind");
        QTest::newRow("sale 58 mm WPC1252") << "58"
                                            << "16"
                                            << "V"
                                            << "di vendita o prestazione";
        QTest::newRow("sale 80 mm PC858") << "80"
                                          << "19"
                                          << "V"
                                          << "di vendita o prestazione";
        QTest::newRow("void 58 mm") << "58"
                                    << "16"
                                    << "A"
                                    << "di annullamento";
    }
    void saleAndVoidDocuments()
    {
        QFETCH(QString, paper);
        QFETCH(QString, table);
        QFETCH(QString, tipo);
        QFETCH(QString, kind);
        auto& prefs = m_shop->root.prefs();
        prefs.setString(QStringLiteral("paper_size"), paper);
        prefs.setString(QStringLiteral("printerCodeTable"), table);
        PrintableReceipt receipt{QStringLiteral("0001-0042"), QStringLiteral("2025-03-05T10:15:00"), tipo,
            tipo == QLatin1String("A") ? std::optional<QString>(QStringLiteral("0001-0040")) : std::nullopt, 4.80};
        const QByteArray job = printDocument(receipt);
        QVERIFY(!job.isEmpty());

        const int dots = paper == QLatin1String("80") ? 576 : 384;
        const auto r = renderEscPos(job, dots);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('|'))));
        const QStringList texts = r.texts();

        // The shop's name: bold, double height, centred.
        const auto& name = r.lines.first();
        QCOMPARE(name.text(), QStringLiteral("Bar Sport"));
        QCOMPARE(name.align, 1);
        QVERIFY(!name.positioned);
        QVERIFY(name.runs.first().bold);
        QCOMPARE(name.runs.first().height, 2);
        QCOMPARE(name.runs.first().width, 1);
        QCOMPARE(name.heightDots(), 54);
        QVERIFY(texts.contains(kind));
        QCOMPARE(texts.contains(QStringLiteral("Rif.: 0001-0040")), tipo == QLatin1String("A"));

        // Accented names in the stored table, amounts at the right edge.
        for (const QString& item : {QStringLiteral("Caffè"), QStringLiteral("Perché così")}) {
            const ReceiptLine* row = findText(r, item);
            QVERIFY2(row, qPrintable(item + QLatin1String(" in ") + texts.join(QLatin1Char('|'))));
            QVERIFY(row->positioned);
            QCOMPARE(row->runs.size(), 2);
            QVERIFY(row->runs.last().text.endsWith(QLatin1String(" EUR")));
            QVERIFY(row->runs.last().endX() <= dots);
            QVERIFY(row->runs.last().endX() > dots - 12);
        }
        const ReceiptLine* total = findText(r, QStringLiteral("Totale: 4.80 EUR"));
        QVERIFY(total);
        QVERIFY(total->runs.first().bold);
        QCOMPARE(total->align, 2);
        QCOMPARE(texts.count(QString(dots / 12, QLatin1Char('-'))), 4);

        // One cut, at the very end, after five blank lines.
        QCOMPARE(r.cutCount(), 1);
        QCOMPARE(r.lines.last().kind, ReceiptLine::Kind::Cut);
        QVERIFY(!r.lines.last().partialCut);
        QCOMPARE(texts.mid(texts.size() - 6, 5), QStringList(5, QString()));
        const auto footer = texts.indexOf(QStringLiteral("del DLGs n.127/2015"));
        QVERIFY(footer > 0 && footer < texts.size() - 6);
    }

    // The test page in every table: the accented line reads as the printer
    // would print it, and on 58 mm paper its 48-column rules wrap.
    void testPage_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("accents");
        QTest::newRow("WPC1252") << int(CodeTable::Wpc1252) << QStringLiteral("àèéìòù €");
        QTest::newRow("PC858") << int(CodeTable::Pc858) << QStringLiteral("àèéìòù €");
        // Latin-1 bytes on a printer left in its PC437 table.
        QTest::newRow("printer's own") << int(CodeTable::PrinterDefault) << QStringLiteral("αΦΘ∞≥∙ EUR");
    }
    void testPage()
    {
        QFETCH(int, table);
        QFETCH(QString, accents);
        const QByteArray page = buildTestPage(QStringLiteral("Thermal Printer"), QStringLiteral("High"),
            QStringLiteral("80"), QStringLiteral("WiFi"), CodeTable(table));
        const auto wide = renderEscPos(page, 576);
        QVERIFY2(wide.problems.isEmpty(), qPrintable(wide.problems.join(QLatin1Char('|'))));
        const QStringList texts = wide.texts();
        QCOMPARE(texts.first(), QStringLiteral("*** TEST PAGE ***"));
        QVERIFY(wide.lines.first().runs.first().bold);
        QCOMPARE(wide.lines.first().align, 1);
        QVERIFY2(texts.contains(accents), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(texts.count(QString(48, QLatin1Char('-'))), 2);
        QCOMPARE(wide.cutCount(), 1);

        const auto narrow = renderEscPos(page, 384);
        const QStringList narrowTexts = narrow.texts();
        const int rule = int(narrowTexts.indexOf(QString(32, QLatin1Char('-'))));
        QVERIFY(rule > 0);
        QCOMPARE(narrowTexts.at(rule + 1), QString(16, QLatin1Char('-')));
        QCOMPARE(narrowTexts.count(QString(32, QLatin1Char('-'))), 2);
    }

    void stylesFromCommands()
    {
        // ESC ! packs font B, bold, double height/width and underline; GS !
        // sets the multipliers; ESC a justifies the line started after it.
        const QByteArray job = bytes({0x1b, '@', 0x1b, '!', 0x01 | 0x08 | 0x10 | 0x20 | 0x80}) + "AB\n"
            + bytes({0x1b, '!', 0, 0x1d, '!', 0x37, 0x1b, 'a', 2}) + "W\n"
            + bytes({0x1b, '!', 0, 0x1b, 'a', '1', 0x1b, 'E', '1'}) + "mid" + bytes({0x1b, 'E', '0'}) + "dle\n"
            + bytes({0x1b, 'd', 2, 0x1b, 'J', 40, 0x1d, 'V', 66, 3});
        const auto r = renderEscPos(job, 384);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('|'))));
        QCOMPARE(r.lines.size(), 7);
        const auto& ab = r.lines[0].runs.first();
        QVERIFY(ab.fontB && ab.bold && ab.underline);
        QCOMPARE(ab.width, 2);
        QCOMPARE(ab.height, 2);
        QCOMPARE(ab.charDots(), 18);
        const auto& w = r.lines[1];
        QCOMPARE(w.align, 2);
        QCOMPARE(w.runs.first().width, 4);
        QCOMPARE(w.runs.first().height, 8);
        QCOMPARE(w.heightDots(), 24 * 8 + 6);
        QCOMPARE(r.lines[2].align, 1);
        QCOMPARE(r.lines[2].runs.size(), 2);
        QVERIFY(r.lines[2].runs[0].bold && !r.lines[2].runs[1].bold);
        QCOMPARE(r.lines[2].runs[1].x, 36);
        QCOMPARE(r.texts().mid(3), (QStringList{QString(), QString(), QString(), QStringLiteral("<CUT>")}));
        QCOMPARE(r.lines[5].heightDots(), 40);
        QVERIFY(r.lines[6].partialCut);
    }

    // The printer encodes the QR itself: the matrix must be the smallest
    // version holding the payload at the level asked for.
    void qrCodes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<char>("level");
        QTest::addColumn<int>("modules");
        // Byte-mode capacities: L holds 17 bytes in version 1, 32 in 2;
        // M holds 84 in version 5, 106 in 6; H holds 7 in version 1.
        QTest::newRow("17 L: v1") << 17 << '0' << 21;
        QTest::newRow("18 L: v2") << 18 << '0' << 25;
        QTest::newRow("84 M: v5") << 84 << '1' << 37;
        QTest::newRow("85 M: v6") << 85 << '1' << 41;
        QTest::newRow("7 H: v1") << 7 << '3' << 21;
        QTest::newRow("8 H: v2") << 8 << '3' << 25;
    }
    void qrCodes()
    {
        QFETCH(int, length);
        QFETCH(char, level);
        QFETCH(int, modules);
        // Lower case and symbols keep libqrencode in byte mode.
        QByteArray payload;
        for (int i = 0; i < length; ++i)
            payload += "https://x.it/?a"[i % 15];
        const QByteArray job = bytes({0x1b, '@', 0x1b, 'a', 1}) + "Scansiona\n" + qrCommands(payload, 4, level)
            + bytes({0x1b, 'a', 0}) + "fine\n";
        const auto r = renderEscPos(job);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('|'))));
        QCOMPARE(r.lines.size(), 3);
        const auto& qr = r.lines[1];
        QCOMPARE(qr.kind, ReceiptLine::Kind::Qr);
        QCOMPARE(qr.qrPayload, payload);
        QCOMPARE(qr.qrModules, modules);
        QCOMPARE(qr.moduleDots, 4);
        QCOMPARE(qr.heightDots(), modules * 4);
        QCOMPARE(qr.align, 1);
        // Finder patterns: dark corners, with the light ring inside them.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{modules - 1, 0}, std::pair{0, modules - 1}}) {
            QVERIFY(qr.qrModule(x, y));
            QVERIFY(qr.qrModule(x == 0 ? 6 : x - 6, y == 0 ? 6 : y - 6));
        }
        QVERIFY(!qr.qrModule(1, 1));
        QVERIFY(qr.qrModule(3, 3));
        QCOMPARE(r.lines[2].text(), QStringLiteral("fine"));
    }

    void rasterImage()
    {
        // GS v 0: 2 bytes (16 dots) wide, 2 rows; MSB first.
        const QByteArray job = bytes({0x1d, 'v', '0', 0, 2, 0, 2, 0, 0x80, 0x01, 0xff, 0x00}) + "ok\n";
        const auto r = renderEscPos(job);
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('|'))));
        QCOMPARE(r.texts(), (QStringList{QStringLiteral("<IMAGE 16x2>"), QStringLiteral("ok")}));
        const QImage& image = r.lines.first().image;
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(15, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(7, 1), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(8, 1), qRgb(255, 255, 255));
    }

    // Streams no printer should be sent: the reader ends, within its bounds,
    // and keeps what can be read.
    void malformedInputs_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("problem"); // a problem the reader must report; empty: any
        QTest::addColumn<QString>("text"); // a line that must survive; empty: none

        QTest::newRow("empty") << QByteArray() << QString() << QString();
        QTest::newRow("lone ESC") << bytes({0x1b}) << "ESC at the end" << QString();
        QTest::newRow("lone GS") << bytes({0x1d}) << "GS at the end" << QString();
        QTest::newRow("ESC $ cut short") << QByteArray("ok\n") + bytes({0x1b, '$', 5}) << "cut short"
                                         << "ok";
        QTest::newRow("unknown commands") << bytes({0x1b, 0x7f, 0x1d, 0x01, 0x1c, 0x7e}) + "ABC\n"
                                          << "ESC 0x7f"
                                          << "ABC";
        QTest::newRow("GS ( k longer than the stream") << bytes({0x1d, '(', 'k', 0xff, 0xff, 49, 80, 48}) + "xyz"
                                                       << "cut short" << QString();
        QTest::newRow("QR print with nothing stored") << bytes({0x1d, '(', 'k', 3, 0, 49, 81, 48}) + "after\n"
                                                      << QString() << "after";
        QTest::newRow("QR data no version holds") << qrCommands(QByteArray(4000, 'x'), 3, '0') + "after\n"
                                                  << "no QR code holds"
                                                  << "after";
        QTest::newRow("QR functions of other symbols and short bodies")
            << bytes({0x1d, '(', 'k', 0, 0, 0x1d, '(', 'k', 1, 0, 49, 0x1d, '(', 'k', 3, 0, 48, 81, 48}) + "p\n"
            << QString() << "p";
        QTest::newRow("huge raster image, few bytes")
            << bytes({0x1d, 'v', '0', 0, 0xff, 0xff, 0xff, 0xff, 1, 2, 3}) << "cut short" << QString();
        QTest::newRow("raster image wider than the paper")
            << bytes({0x1d, 'v', '0', 0, 100, 0, 1, 0}) + QByteArray(100, '\xff') + "after\n"
            << "image too large"
            << "after";
        QTest::newRow("GS 8 L with a 4 GB length")
            << bytes({0x1d, '8', 'L', 0xff, 0xff, 0xff, 0xff, 1, 2}) << "cut short" << QString();
        QTest::newRow("ESC * with a huge count") << bytes({0x1b, '*', 33, 0xff, 0xff}) << "cut short" << QString();
        QTest::newRow("barcode without its NUL") << bytes({0x1d, 'k', 4}) + QByteArray(600, '1') + "\n"
                                                 << "barcode" << QString();
        QTest::newRow("DLE at the end") << bytes({0x10, 0x14}) << "cut short" << QString();
        QTest::newRow("feeds beyond the line bound")
            << bytes({0x1b, 'd', 255}).repeated(20000) << "rest left out" << QString();
        QTest::newRow("more QR prints than the bound")
            << qrCommands(QByteArray(500, 'q'), 3, '0') + bytes({0x1d, '(', 'k', 3, 0, 49, 81, 48}).repeated(3000)
            << "QR codes: rest left out" << QString();
        QTest::newRow("position past the paper, widest characters") << bytes({0x1b, '$', 0xff, 0xff, 0x1d, '!', 0xff})
                + "ABCDEFGH\n" << QString() << "A";
        QTest::newRow("relative position far back") << bytes({0x1b, '\\', 0x00, 0x80}) + "Z\n" << QString() << "Z";
        QTest::newRow("unknown code table") << bytes({0x1b, 't', 99, 0xe0}) + "\n" << QString() << "\ufffd";

        QRandomGenerator random(20261216);
        for (int n = 0; n < 4; ++n) {
            QByteArray noise(65536, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            QTest::addRow("random %d", n) << noise << QString() << QString();
        }
        QByteArray everyCommand;
        for (int lead : {0x1b, 0x1d, 0x1c, 0x10})
            for (int c = 0; c < 256; ++c)
                everyCommand += bytes({lead, c, 1, 1, 1, 1, 1, 1});
        QTest::newRow("every command byte") << everyCommand << QString() << QString();
    }
    void malformedInputs()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, problem);
        QFETCH(QString, text);
        for (int dots : {384, 576}) {
            const auto r = renderEscPos(input, dots);
            QVERIFY(r.lines.size() <= 20000);
            if (!problem.isEmpty())
                QVERIFY2(
                    r.problems.join(QLatin1Char('|')).contains(problem), qPrintable(r.problems.join(QLatin1Char('|'))));
            if (!text.isEmpty())
                QVERIFY2(r.texts().join(QLatin1Char('|')).contains(text), qPrintable(r.texts().join(QLatin1Char('|'))));
            for (const auto& line : r.lines)
                for (const auto& run : line.runs) {
                    QVERIFY(run.x >= 0 && run.x <= dots);
                    QVERIFY(run.endX() <= std::max(dots, run.x + run.charDots()));
                }
        }
    }
};

QTEST_GUILESS_MAIN(TestEscPosRender)
#include "test_escpos_render.moc"
