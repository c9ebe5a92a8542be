#include "common/app_error.h"
#include "printing/universal_printer_service.h"
#include "rt_printer_simulator.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "support/run_task.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "takings/transaction_service.h"
#include "virtual_escpos_printer.h"

#include <QTest>

using json = nlohmann::ordered_json;
using testsupport::runTask;

namespace
{
QStringList footer58()
{
    return {QStringLiteral("Documento commerciale generato"), QStringLiteral("mediante procedura web "),
        QStringLiteral("dell'Agenzia delle Entrate in"), QStringLiteral("conformita' all'art. 2 comma 3"),
        QStringLiteral("del DLGs n.127/2015")};
}
QStringList cutTail()
{
    return {QString(), QString(), QString(), QString(), QString(), QStringLiteral("<CUT>")};
}

PrintableReceipt sale()
{
    return {
        QStringLiteral("0001-0042"), QStringLiteral("2025-03-05T10:15:00"), QStringLiteral("V"), std::nullopt, 4.80};
}

json twoLines()
{
    return json::parse(R"([
      {"descrizioneProdotto":"Caffè","totale":"2.50","importoIVA":"1.804"},
      {"descrizioneProdotto":"Cornetto","totale":"2.30","importoIVA":"0.996"}])");
}
} // namespace

// Every layout is printed through the real network transport to the virtual
// printer and checked on the decoded paper.
class TestLayouts : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestContext> m_shop;
    std::unique_ptr<VirtualEscPosPrinter> m_printer;
    // How every job must begin: the stored table, WPC1252 unless a test says otherwise.
    QByteArray m_preamble;
    PreferenceStore& prefs() { return m_shop->root.prefs(); }

    DecodedJob printed()
    {
        [&] { QTRY_COMPARE(m_printer->jobs().size(), 1); }();
        if (m_printer->jobs().size() != 1)
            return {};
        [&] { QCOMPARE(m_printer->jobs().first().left(m_preamble.size()), m_preamble); }();
        auto job = m_printer->decoded(0);
        [&] { QVERIFY2(job.problems.isEmpty(), qPrintable(job.problems.join(QLatin1Char(',')))); }();
        return job;
    }
    DecodedJob printDocument(const PrintableReceipt& receipt, const json& lines = twoLines(), double rounding = 0.0,
        std::optional<QString> lottery = QStringLiteral("ABCD1234"))
    {
        runTask(m_shop->app.printing().printAutomaticallyESC(
            lottery, lines, QStringLiteral("Contanti"), receipt, rounding, 5.0));
        return printed();
    }

private slots:
    void init()
    {
        m_shop = std::make_unique<TestContext>();
        m_preamble = QByteArray("\x1b@\x1bt\x10", 5);
        m_printer = std::make_unique<VirtualEscPosPrinter>();
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(m_printer->port()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs().setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        auto& secure = m_shop->root.secure();
        runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("  Bar Sport  ")));
        runTask(secure.write(QStringLiteral("indirizzo"), QStringLiteral("Via Roma 1, Lucca")));
        runTask(secure.write(QStringLiteral("partitaIVA"), QStringLiteral("01234567890")));
    }
    void cleanup()
    {
        m_printer.reset();
        m_shop.reset();
        qunsetenv("LIRENZA_PRINTER_PORT");
        qunsetenv("LIRENZA_RT_EPSON_PORT");
    }

    void documentLineForLine()
    {
        const auto job = printDocument(sale());
        const QString rule(32, QLatin1Char('-'));
        QStringList expected = {QStringLiteral("Bar Sport"), QStringLiteral("Via Roma 1, Lucca"),
            QStringLiteral("P.IVA 01234567890"), // no phone stored: no "Tel:" line
            QString(), QStringLiteral("STAMPA di RIEPILOGO"), QStringLiteral("di vendita o prestazione"), rule,
            QStringLiteral("Data: 05/03/2025 10:15"), QStringLiteral("Doc. N: 0001-0042"), rule,
            QStringLiteral("Dettagli acquisto:"), QStringLiteral("Caffè 2.50 EUR"), QStringLiteral("Cornetto 2.30 EUR"),
            rule, QStringLiteral("Totale: 4.80 EUR"),
            QStringLiteral("di cui IVA: 2.80 EUR"), // 1.80 + 1.00
            QString(), QStringLiteral("importo pagato: 5.00 EUR"), QString(), QStringLiteral("Pagamento: Contanti"),
            QString(), QStringLiteral("Codice Lotteria: ABCD1234"), rule};
        expected << footer58() << cutTail();
        QCOMPARE(job.texts(), expected);

        const auto& name = job.lines[0].style();
        QVERIFY(name.bold);
        QCOMPARE(name.align, 1);
        QCOMPARE(name.height, 2);
        QCOMPARE(name.width, 1);
        QCOMPARE(job.lines[1].style().align, 1);
        QVERIFY(!job.lines[1].style().bold);
        QVERIFY(job.lines[10].style().bold);
        QCOMPARE(job.lines[11].segments.last().align, 2);
        QCOMPARE(job.lines[14].style().align, 2);
        QVERIFY(job.lines[14].style().bold);
    }

    void headerVariants_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("annulli"); // null: absent
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reference"); // empty: no "Rif.:" line
        QTest::newRow("void") << "A"
                              << "0001-0040"
                              << "di annullamento"
                              << "Rif.: 0001-0040";
        QTest::newRow("annulli A") << "V"
                                   << "A"
                                   << "di vendita o prestazione"
                                   << "";
        QTest::newRow("no annulli") << "V" << QString() << "di vendita o prestazione"
                                    << "";
    }
    void headerVariants()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, annulli);
        QFETCH(QString, kind);
        QFETCH(QString, reference);
        auto receipt = sale();
        receipt.tipoOperazione = tipo;
        receipt.annulli = annulli.isNull() ? std::nullopt : std::optional<QString>(annulli);
        const auto texts = printDocument(receipt).texts();
        QCOMPARE(texts.at(texts.indexOf(QStringLiteral("STAMPA di RIEPILOGO")) + 1), kind);
        const bool hasReference = std::any_of(
            texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(QStringLiteral("Rif.:")); });
        QCOMPARE(hasReference, !reference.isEmpty());
        if (!reference.isEmpty())
            QCOMPARE(texts.at(texts.indexOf(QStringLiteral("Pagamento: Contanti")) + 1), reference);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("rounding");
        QTest::addColumn<QString>("amount"); // empty: no rounding row
        QTest::newRow("-0.02") << -0.02 << "-0.02 EUR";
        QTest::newRow("+0.03") << 0.03 << "+0.03 EUR";
        QTest::newRow("zero") << 0.0 << "";
    }
    void rounding()
    {
        QFETCH(double, rounding);
        QFETCH(QString, amount);
        const auto job = printDocument(sale(), twoLines(), rounding);
        const int vat = job.indexOf(QStringLiteral("di cui IVA: 2.80 EUR"));
        QVERIFY(vat > 0);
        const auto& next = job.lines.at(vat + 1);
        if (amount.isEmpty()) {
            QCOMPARE(next.text(), QString());
            QVERIFY(job.indexOf(QStringLiteral("importo pagato: 5.00 EUR")) == vat + 2);
            return;
        }
        QCOMPARE(next.columns(), (QStringList{QStringLiteral("Arr. DL N50-17 D"), amount}));
        QVERIFY(next.segments.first().fontB);
        QCOMPARE(next.segments.last().align, 2);
    }

    void documentEdgeCases()
    {
        // No accounting lines, no lottery code.
        auto texts = printDocument(sale(), json::array(), 0.0, QString()).texts();
        QVERIFY(!texts.contains(QStringLiteral("Dettagli acquisto:")));
        QCOMPARE(texts.at(texts.indexOf(QStringLiteral("Doc. N: 0001-0042")) + 2), QString(32, QLatin1Char('-')));
        QVERIFY(texts.contains(QStringLiteral("di cui IVA: 0.00 EUR")));
        QVERIFY(!texts.join(QLatin1Char('|')).contains(QStringLiteral("Codice Lotteria")));
    }

    void unparsableAmountAndForeignCharacters()
    {
        // A total that is no number prints 0.00; a name with characters the
        // printer cannot hold still prints.
        const auto job = printDocument(sale(), json::parse(R"([{"descrizioneProdotto":"Pizza 🍕 2€","totale":"abc"}])"));
        QVERIFY2(job.texts().contains(QStringLiteral("Pizza ? 2€ 0.00 EUR")),
            qPrintable(job.texts().join(QLatin1Char('|'))));
    }

    // Receipts follow the stored character table; accented names and the
    // euro sign arrive as typed where the table has them.
    void storedCodeTable_data()
    {
        QTest::addColumn<QString>("setting"); // null: not stored
        QTest::addColumn<QByteArray>("preamble");
        QTest::addColumn<QString>("line");
        const QString accents = QStringLiteral("Però più 1€ 2.50 EUR");
        QTest::newRow("default") << QString() << QByteArray("\x1b@\x1bt\x10", 5) << accents;
        QTest::newRow("WPC1252") << QStringLiteral("16") << QByteArray("\x1b@\x1bt\x10", 5) << accents;
        QTest::newRow("PC858") << QStringLiteral("19") << QByteArray("\x1b@\x1bt\x13", 5) << accents;
        QTest::newRow("unknown value") << QStringLiteral("7") << QByteArray("\x1b@\x1bt\x10", 5) << accents;
        // No table sent: Latin-1 bytes read in the printer's PC437.
        QTest::newRow("none") << QStringLiteral("none") << QByteArray("\x1b@\x1b$", 4)
                              << QStringLiteral("Per≥ pi∙ 1EUR 2.50 EUR");
    }
    void storedCodeTable()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, preamble);
        QFETCH(QString, line);
        if (!setting.isNull())
            prefs().setString(QStringLiteral("printerCodeTable"), setting);
        m_preamble = preamble;
        const auto job = printDocument(
            sale(), json::parse(R"([{"descrizioneProdotto":"Però più 1€","totale":"2.50","importoIVA":"0.45"}])"));
        QVERIFY2(job.texts().contains(line), qPrintable(job.texts().join(QLatin1Char('|'))));
    }

    void longDescriptionWraps()
    {
        const auto job = printDocument(
            sale(), json::parse(R"([{"descrizioneProdotto":"Tramezzino tonno e carciofini grande","totale":"4.00"}])"));
        const int first = job.indexOf(QStringLiteral("Tramezzino tonno e c 4.00 EUR"));
        QVERIFY2(first > 0, qPrintable(job.texts().join(QLatin1Char('|'))));
        QCOMPARE(job.lines.at(first + 1).text(), QStringLiteral("arciofini grande"));
    }

    void numericTotalFailsTheJob()
    {
        QVERIFY_THROWS_EXCEPTION(AppError,
            runTask(m_shop->app.printing().printAutomaticallyESC(
                std::nullopt, json::parse(R"([{"totale":2.5}])"), QStringLiteral("Contanti"), sale(), 0.0, 2.5)));
        QVERIFY(m_printer->jobs().isEmpty());
    }

    void footerByPaper_data()
    {
        QTest::addColumn<QString>("paper"); // null: not stored
        QTest::addColumn<QStringList>("footer");
        QTest::addColumn<int>("ruleLength");
        QTest::newRow("80") << "80"
                            << QStringList{"Documento commerciale generato mediante",
                                   "procedura web dell'Agenzia delle Entrate", "in conformita' all'art. 2, comma 3",
                                   "del DLGs n.127/2015", ""}
                            << 48;
        QTest::newRow("58") << "58" << footer58() << 32;
        QTest::newRow("missing") << QString() << footer58() << 32;
        QTest::newRow("other") << "57" << QStringList() << 32;
    }
    void footerByPaper()
    {
        QFETCH(QString, paper);
        QFETCH(QStringList, footer);
        QFETCH(int, ruleLength);
        if (!paper.isNull())
            prefs().setString(QStringLiteral("paper_size"), paper);
        const QStringList texts = printDocument(sale()).texts();
        const int lastRule = texts.lastIndexOf(QString(ruleLength, QLatin1Char('-')));
        QVERIFY(lastRule > 0);
        QCOMPARE(texts.mid(lastRule + 1), footer + cutTail());
    }

    void documentDates_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("printed");
        QTest::newRow("local") << "2025-03-05T09:05:00"
                               << "05/03/2025 09:05";
        QTest::newRow("offset to UTC") << "2025-03-05T00:30:00+01:00"
                                       << "04/03/2025 23:30";
        QTest::newRow("Z") << "2025-12-31T23:59:59.123456Z"
                           << "31/12/2025 23:59";
        QTest::newRow("blank separator") << "2025-03-05 10:15:00"
                                         << "05/03/2025 10:15";
        QTest::newRow("unparsable") << "5 marzo"
                                    << "5 marzo";
    }
    void documentDates()
    {
        QFETCH(QString, iso);
        QFETCH(QString, printed);
        QCOMPARE(UniversalPrinterService::formatDocumentDate(iso), printed);
    }

    void temporaryDocument_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("notice");
        QTest::newRow("58") << "58" << false;
        QTest::newRow("80") << "80" << true;
    }
    void temporaryDocument()
    {
        QFETCH(QString, paper);
        QFETCH(bool, notice);
        prefs().setString(QStringLiteral("paper_size"), paper);
        runTask(secureWritePhone());
        PrintableUnsentReceipt queued{QStringLiteral("q-17"), QDateTime(QDate(2025, 3, 5), QTime(8, 7)),
            {{QStringLiteral("Caffè"), {1.50, 1.50}}}};
        runTask(m_shop->app.printing().printAutomaticallyResoconto(QStringLiteral("Elettronico"), queued));
        const auto job = printed();
        const QString rule(paper == QLatin1String("80") ? 48 : 32, QLatin1Char('-'));
        QStringList expected = {QStringLiteral("Bar Sport"), QStringLiteral("Via Roma 1, Lucca"),
            QStringLiteral("P.IVA 01234567890"), QStringLiteral("Tel: 0583 000000"), rule,
            QStringLiteral("DOCUMENTO GESTIONALE"), QStringLiteral("ID: q-17"),
            QStringLiteral("Data: 05/03/2025 08:07"), rule, QStringLiteral("Dettagli acquisto:"),
            QStringLiteral("Caffè 1.50 EUR"), QStringLiteral("Caffè 1.50 EUR"), rule,
            QStringLiteral("TOTALE: 3.00 EUR"), QString(), QStringLiteral("Pagamento: Elettronico"), rule};
        if (notice)
            expected << QStringLiteral("Documento temporaneo per mancato invio");
        expected << QString() << cutTail(); // feed 1, then the cut's five line feeds
        QCOMPARE(job.texts(), expected);
        const auto& total = job.lines.at(13).style();
        QVERIFY(total.bold);
        QCOMPARE(total.height, 2);
        QCOMPARE(total.align, 2);
        QVERIFY(job.lines.at(5).style().bold);
    }
    QCoro::Task<> secureWritePhone()
    {
        co_await m_shop->root.secure().write(QStringLiteral("telefono"), QStringLiteral(" 0583 000000 "));
    }

    void dailySummary()
    {
        prefs().setString(QStringLiteral("paper_size"), QStringLiteral("80")); // summaries stay 58 mm
        TransactionService(prefs()).addTransaction(11.0, QStringLiteral("Contanti"), QStringLiteral("10%"));
        TransactionService(prefs()).addTransaction(5.0, QStringLiteral("Elettronico"), QStringLiteral("N4"));
        runTask(m_shop->app.printing().printRiepilogoESC());
        const auto job = printed();
        const QStringList expected = {QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), QString(),
            QStringLiteral("=== RIEPILOGO GIORNALIERO ==="), QString(), QStringLiteral("TOTALE GIORNALIERO:"),
            QStringLiteral("16.00 EUR"), QString(), QStringLiteral("--- PAGAMENTI ---"),
            QStringLiteral("Contanti: 11.00 EUR"), QStringLiteral("Elettronico: 5.00 EUR"), QString(),
            QStringLiteral("--- DETTAGLIO IVA ---"), QStringLiteral("IVA 10%"), QStringLiteral("Imponibile: 10.00 EUR"),
            QStringLiteral("IVA: 1.00 EUR"), QStringLiteral("Totale: 11.00 EUR"), QString(), QStringLiteral("IVA N4"),
            QStringLiteral("Imponibile: 5.00 EUR"), QStringLiteral("IVA: 0.00 EUR"), QStringLiteral("Totale: 5.00 EUR"),
            QString(), QString(30, QLatin1Char('=')), QString()};
        QCOMPARE(job.texts(), expected + cutTail());
        const auto& date = job.lines.first().style();
        QVERIFY(date.bold);
        QCOMPARE(date.width, 2);
        QCOMPARE(date.height, 2);
        QVERIFY(job.lines.at(7).style().underline);
        QVERIFY(job.lines.at(11).style().underline);
        for (const auto& line : job.lines)
            for (const auto& s : line.segments)
                QCOMPARE(s.align, 1);
    }

    void archivedDaySummary()
    {
        runTask(m_shop->app.printing().printRiepilogoForDay(QDate(2025, 3, 5),
            json::parse(
                R"({"payments":{"Contanti":120.5,"Elettronico":80},"vatCodes":{"22%":150.5,"10%":50.0},"total":200.5})")));
        const QStringList texts = printed().texts();
        QCOMPARE(texts.first(), QStringLiteral("05/03/2025"));
        QVERIFY(texts.contains(QStringLiteral("200.50 EUR")));
        QVERIFY(texts.contains(QStringLiteral("Elettronico: 80.00 EUR")));
        QVERIFY(texts.contains(QStringLiteral("Imponibile: 123.36 EUR"))); // 150.5 / 1.22
        QVERIFY(texts.contains(QStringLiteral("IVA: 27.14 EUR")));
    }

    void summaryWithRtPrinter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rtCommands");
        QTest::newRow("epson") << "epson" << QStringList{QStringLiteral("1f")};
        QTest::newRow("edit") << "edit" << QStringList();
    }
    void summaryWithRtPrinter()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, rtCommands);
        RtPrinterSimulator rt;
        qputenv("LIRENZA_RT_EPSON_PORT", QByteArray::number(rt.port()));
        prefs().setBool(QStringLiteral("usaRT"), true);
        prefs().setString(QStringLiteral("selected_rt_printer"), kind);
        prefs().setString(QStringLiteral("rtIpAddress"), QStringLiteral("127.0.0.1"));
        runTask(m_shop->app.printing().printRiepilogoESC());
        QCOMPARE(rt.commands(), rtCommands);
        QCOMPARE(rt.connections(), rtCommands.size());
        QVERIFY(m_printer->jobs().isEmpty()); // the job has ended: nothing went to the receipt printer
    }

    void summaryFailures()
    {
        prefs().setBool(QStringLiteral("usaRT"), true);
        prefs().setString(QStringLiteral("rtIpAddress"), QStringLiteral("cassa.local"));
        QVERIFY_THROWS_EXCEPTION(AppError, runTask(m_shop->app.printing().printRiepilogoESC()));
        prefs().setString(QStringLiteral("printerPort"), QStringLiteral("Bluetooth"));
        prefs().setString(QStringLiteral("selected_rt_printer"), QStringLiteral("edit"));
        try {
            runTask(m_shop->app.printing().printRiepilogoESC());
            QFAIL("no failure");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported printer port: Bluetooth"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLayouts)
#include "test_layouts.moc"
