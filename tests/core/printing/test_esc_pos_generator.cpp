#include "printing/cash_drawer.h"
#include "printing/esc_pos_generator.h"
#include "printing/escpos_render.h"
#include "virtual_escpos_printer.h"

#include <QTest>

// Raw bytes are the contract for the command forms; everything else is
// checked on what the decoded paper shows.
class TestEscPosGenerator : public QObject
{
    Q_OBJECT
private slots:
    void textLineBytes()
    {
        EscPosGenerator g(PaperSize::Mm58);
        g.text(QStringLiteral("Ciao"));
        g.text(QStringLiteral("Hi"),
            {.align = PosAlign::Center, .bold = true, .underline = true, .font = PosFont::B, .height = 2, .width = 2},
            1);
        g.text(QStringLiteral("x"),
            {.align = PosAlign::Center, .bold = true, .underline = true, .font = PosFont::B, .height = 2, .width = 2});
        // ESC @ and the WPC1252 table first.
        const QByteArray expected = QByteArray("\x1b@\x1bt\x10", 5)
            + QByteArray("\x1b$\x00\x00\x1c.Ciao\n", 11)
            // style changes only, in order: align, bold, underline, font, size
            + QByteArray("\x1b$\x00\x00\x1b"
                         "a1\x1b"
                         "E1\x1b-1\x1bM1\x1d!\x11\x1c.Hi\n\n",
                25)
            // nothing changed: no style bytes at all
            + QByteArray("\x1b$\x00\x00\x1c.x\n", 8);
        QCOMPARE(g.bytes(), expected);
    }

    // ESC p m t1 t2: the bytes, what the printer (the virtual one, and the
    // on-screen reader) makes of them, and times clamped to the byte.
    void drawerPulse_data()
    {
        QTest::addColumn<int>("pin");
        QTest::addColumn<int>("onTime");
        QTest::addColumn<int>("offTime");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("decodedOn");
        QTest::addColumn<int>("decodedOff");
        QTest::newRow("pin 2, defaults") << 2 << 25 << 250 << QByteArray("\x1bp\x00\x19\xfa", 5) << 25 << 250;
        QTest::newRow("pin 5") << 5 << 50 << 100 << QByteArray("\x1bp\x01\x32\x64", 5) << 50 << 100;
        QTest::newRow("times beyond a byte") << 2 << 0 << 300 << QByteArray("\x1bp\x00\x01\xff", 5) << 1 << 255;
    }
    void drawerPulse()
    {
        QFETCH(int, pin);
        QFETCH(int, onTime);
        QFETCH(int, offTime);
        QFETCH(QByteArray, command);
        QFETCH(int, decodedOn);
        QFETCH(int, decodedOff);
        EscPosGenerator g(PaperSize::Mm58, CodeTable::PrinterDefault);
        g.openDrawer({pin, onTime, offTime});
        g.text(QStringLiteral("Totale"));
        QCOMPARE(g.bytes().mid(2, 5), command);

        const DecodedJob job = decodeEscPos(g.bytes());
        QVERIFY(job.problems.isEmpty());
        QCOMPARE(job.drawerKicks.size(), 1);
        QCOMPARE(job.drawerKicks[0].pin, pin);
        QCOMPARE(job.drawerKicks[0].onTime, decodedOn);
        QCOMPARE(job.drawerKicks[0].offTime, decodedOff);
        QCOMPARE(job.texts(), QStringList{QStringLiteral("Totale")}); // nothing of it on paper

        const RenderedReceipt shown = renderEscPos(g.bytes(), 384);
        QCOMPARE(shown.drawerPulses, 1);
        QCOMPARE(shown.texts(), QStringList{QStringLiteral("Totale")});
    }

    // The job of "Apri cassetto" opens the drawer and prints nothing; a
    // pulse cut short at the end of a job never fires.
    void drawerOnlyJob()
    {
        const QByteArray job = CashDrawer::openingJob({5, 25, 250});
        QCOMPARE(job, QByteArray("\x1b@\x1bp\x01\x19\xfa", 7));
        QCOMPARE(decodeEscPos(job).drawerKicks.size(), 1);
        QVERIFY(decodeEscPos(job).lines.isEmpty());
        QCOMPARE(renderEscPos(job, 384).drawerPulses, 1);
        QCOMPARE(renderEscPos(job.left(job.size() - 1), 384).drawerPulses, 0);
    }

    void ruleFeedAndCut()
    {
        EscPosGenerator g58(PaperSize::Mm58);
        g58.text(QStringLiteral("B"), {.bold = true});
        g58.hr();
        g58.feed(1);
        g58.cut();
        // The rule goes back to the default style.
        QCOMPARE(g58.bytes().mid(g58.bytes().indexOf("B\n") + 2),
            QByteArray("\x1b$\x00\x00\x1b"
                       "E0\x1c.",
                9)
                + QByteArray(32, '-')
                + QByteArray("\n\x1b"
                             "d\x01\n\n\n\n\n\x1dV0",
                    12));
        EscPosGenerator g80(PaperSize::Mm80);
        g80.hr();
        QCOMPARE(decodeEscPos(g80.bytes()).texts(), QStringList{QString(48, QLatin1Char('-'))});
        QCOMPARE(g80.charsPerLine(PosFont::B), 64);
        QCOMPARE(g58.charsPerLine(PosFont::B), 42);
        QCOMPARE(g80.widthDots(), 576);
        QCOMPARE(g58.widthDots(), 384);
    }

    void encoding_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const int wpc = int(CodeTable::Wpc1252);
        const int pc858 = int(CodeTable::Pc858);
        const int none = int(CodeTable::PrinterDefault);
        QTest::newRow("WPC1252 latin-1") << wpc << QStringLiteral("Caffè àé") << QByteArray("Caff\xe8 \xe0\xe9");
        QTest::newRow("WPC1252 euro and quotes") << wpc << QStringLiteral("5 € “a” – b")
                                                 << QByteArray("5 \x80 \x93"
                                                               "a\x94 \x96 b");
        QTest::newRow("PC858") << pc858 << QStringLiteral("Caffè àé 5 € ü")
                               << QByteArray("Caff\x8a \x85\x82 5 \xd5 \x81");
        QTest::newRow("PC858 not in the table") << pc858 << QStringLiteral("“a” Ω") << QByteArray("?a? ?");
        QTest::newRow("no table: latin-1") << none << QStringLiteral("Caffè àé") << QByteArray("Caff\xe8 \xe0\xe9");
        QTest::newRow("no table: euro") << none << QStringLiteral("5 €") << QByteArray("5 EUR");
        for (int table : {wpc, pc858, none}) {
            QTest::addRow("substitutions %d", table) << table << QStringLiteral("l’a´b»c•") << QByteArray("l'a'b\"c.");
            QTest::addRow("emoji and others %d", table)
                << table << QStringLiteral("Pizza 🍕 Ω") << QByteArray("Pizza ? ?");
        }
    }
    void encoding()
    {
        QFETCH(int, table);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPosGenerator::encode(text, CodeTable(table)), bytes);
    }

    // Every job resets the printer and selects its table; what it prints is
    // read back in that table as the printer would.
    void jobPreambleAndAccents_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QByteArray>("preamble");
        QTest::addColumn<QString>("paper");
        QTest::newRow("WPC1252") << int(CodeTable::Wpc1252) << QByteArray("\x1b@\x1bt\x10", 5)
                                 << QStringLiteral("àèéìòù Caffè 2 €");
        QTest::newRow("PC858") << int(CodeTable::Pc858) << QByteArray("\x1b@\x1bt\x13", 5)
                               << QStringLiteral("àèéìòù Caffè 2 €");
        // Latin-1 bytes in the printer's own table (PC437 here): that is what
        // "none" leaves to the installer.
        QTest::newRow("none") << int(CodeTable::PrinterDefault) << QByteArray("\x1b@", 2)
                              << QStringLiteral("αΦΘ∞≥∙ CaffΦ 2 EUR");
    }
    void jobPreambleAndAccents()
    {
        QFETCH(int, table);
        QFETCH(QByteArray, preamble);
        QFETCH(QString, paper);
        EscPosGenerator g(PaperSize::Mm58, CodeTable(table));
        g.text(QStringLiteral("àèéìòù Caffè 2 €"));
        QVERIFY(g.bytes().startsWith(preamble));
        QVERIFY(!g.bytes().mid(preamble.size()).startsWith("\x1bt"));
        const auto job = decodeEscPos(g.bytes());
        QVERIFY(job.problems.isEmpty());
        QCOMPARE(job.texts(), QStringList{paper});
    }

    // The virtual printer reads text in the selected table; ESC @ goes back
    // to PC437.
    void virtualPrinterTables_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("paper");
        QTest::newRow("default PC437") << QByteArray("\xe8\x80") << QStringLiteral("ΦÇ");
        QTest::newRow("WPC1252") << QByteArray("\x1bt\x10\xe8\x80") << QStringLiteral("è€");
        QTest::newRow("PC858") << QByteArray("\x1bt\x13\x8a\xd5") << QStringLiteral("è€");
        QTest::newRow("reset") << QByteArray("\x1bt\x10\x1b@\xe8") << QStringLiteral("Φ");
    }
    void virtualPrinterTables()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, paper);
        QCOMPARE(decodeEscPos(bytes).texts(), QStringList{paper});
    }

    void rowPositionsAndWrapping_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("capacity");
        QTest::newRow("58 mm") << int(PaperSize::Mm58) << 20;
        QTest::newRow("80 mm") << int(PaperSize::Mm80) << 31;
    }
    void rowPositionsAndWrapping()
    {
        QFETCH(int, paper);
        QFETCH(int, capacity);
        EscPosGenerator g(static_cast<PaperSize>(paper));
        const QString description = QStringLiteral("Descrizione molto lunga di un articolo da bar!");
        g.row({{description, 8, {}}, {QStringLiteral("1.50 EUR"), 4, {.align = PosAlign::Right}}});
        const auto job = decodeEscPos(g.bytes());
        QVERIFY(job.problems.isEmpty());
        QString joined;
        for (int i = 0; i < job.lines.size(); ++i) {
            const auto& line = job.lines[i];
            QVERIFY(line.style().text.size() <= capacity);
            joined += line.segments.first().text;
            QCOMPARE(line.segments.first().position, 0);
        }
        QCOMPARE(joined, description);
        QCOMPARE(job.lines.size(), (description.size() + capacity - 1) / capacity);
        QCOMPARE(job.lines[0].columns().last(), QStringLiteral("1.50 EUR"));
        // Right aligned: the amount ends at the column's right edge, 5 dots short.
        const int dots = paper == int(PaperSize::Mm80) ? 576 : 384;
        const double charWidth = dots / (paper == int(PaperSize::Mm80) ? 48.0 : 32.0);
        const auto amount = job.lines[0].segments.last();
        QCOMPARE(amount.position, qRound(dots - 1 - 5 - 8 * charWidth));
        QCOMPARE(amount.align, 2);
    }
};

QTEST_GUILESS_MAIN(TestEscPosGenerator)
#include "test_esc_pos_generator.moc"
