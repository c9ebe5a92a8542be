// The PDF of an archived document, read back with poppler's pdftotext and
// pdfinfo: what a viewer would show, on 80 mm roll paper.
#include "printing/pdf_helper.h"
#include "storage/secure_store.h"
#include "support/run_task.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;
using testsupport::failureOf;
using testsupport::runTask;

namespace
{
Receipt cashSale(const QString& data = QStringLiteral("2025-03-31T10:15:00"))
{
    return {QStringLiteral("151000001"), QStringLiteral("DCW2025/5111-0001"), data, QStringLiteral("V"), std::nullopt,
        9.39};
}

Json cashLines()
{
    return Json::parse(R"([
      {"descrizioneProdotto":"Caffè","totale":"1.20000000","importoIVA":"0.10909091"},
      {"descrizioneProdotto":"Caffè","totale":"1.20000000","importoIVA":"0.10909091"},
      {"descrizioneProdotto":"Panino","totale":"4.50000000","importoIVA":"0.81147541"},
      {"descrizioneProdotto":"Acqua minerale","totale":"0.99000000","importoIVA":"0.17852459"},
      {"descrizioneProdotto":"Giornale","totale":"1.50000000","importoIVA":"0.00000000"}])");
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page's text lines, blanks squeezed, empty lines dropped.
QStringList textOf(const QString& pdf)
{
    QStringList lines;
    for (const QString& line : run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                                   .split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines;
}

// "Page size: W x H pts" of pdfinfo.
QSizeF pageSize(const QString& pdf)
{
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    const auto m = size.match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}
} // namespace

class TestPdfHelper : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDataRoot> m_root;
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_previousTmp;
    QList<QUrl> m_opened;
    bool m_openSucceeds = true;

    PdfHelper::Opener opener()
    {
        return [this](const QUrl& url) {
            m_opened << url;
            return m_openSucceeds;
        };
    }
    void storeHeading(const QString& address, const QString& vat, const QString& phone)
    {
        auto& secure = m_root->secure();
        runTask(secure.write(QStringLiteral("ragioneSociale"), QStringLiteral("  Bar Sport  ")));
        for (const auto& [key, value] : {std::pair{"indirizzo", address}, {"partitaIVA", vat}, {"telefono", phone}}) {
            if (value.isNull())
                runTask(secure.remove(QString::fromLatin1(key)));
            else
                runTask(secure.write(QString::fromLatin1(key), value));
        }
    }
    // Makes the PDF and hands back its text.
    QStringList make(const Receipt& receipt, const Json& lines = cashLines(), const QString& payment = "Contanti",
        std::optional<QString> lottery = std::nullopt, double rounding = 0.01, double paid = 9.40)
    {
        m_opened.clear();
        runTask(
            PdfHelper::createAndOpenPdf(m_root->secure(), receipt, lines, payment, lottery, rounding, paid, opener()));
        return textOf(PdfHelper::pdfPath());
    }

private slots:
    void init()
    {
        m_root = std::make_unique<TestDataRoot>();
        m_temp = std::make_unique<QTemporaryDir>();
        // The PDF goes to the system's temporary folder: a private one here.
        m_previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp->path().toUtf8());
        m_openSucceeds = true;
        storeHeading(
            QStringLiteral(" Via Roma 1, Lucca "), QStringLiteral("01234567890"), QStringLiteral("0583 123456"));
    }
    void cleanup()
    {
        qputenv("TMPDIR", m_previousTmp);
        m_temp.reset();
        m_root.reset();
    }

    void cashSaleLineForLine()
    {
        const QStringList text = make(cashSale(), cashLines(), QStringLiteral("Contanti"), QStringLiteral("ABCD1234"));
        const QStringList expected = {QStringLiteral("Bar Sport"), QStringLiteral("Via Roma 1, Lucca"),
            QStringLiteral("P.IVA 01234567890"), QStringLiteral("Tel: 0583 123456"),
            QStringLiteral("STAMPA di RIEPILOGO"), QStringLiteral("di vendita o prestazione"),
            QStringLiteral("Data: 31/03/2025"), QStringLiteral("Numero: DCW2025/5111-0001"),
            QStringLiteral("Dettagli acquisto:"), QStringLiteral("Caffè 1.20 EUR"), QStringLiteral("Caffè 1.20 EUR"),
            QStringLiteral("Panino 4.50 EUR"), QStringLiteral("Acqua minerale 0.99 EUR"),
            QStringLiteral("Giornale 1.50 EUR"), QStringLiteral("Totale: 9.39 EUR"),
            QStringLiteral("di cui IVA: 1.21 EUR"), // 0.11 + 0.11 + 0.81 + 0.18
            QStringLiteral("Arr. DL N50-17 D:"), QStringLiteral("+0.01 EUR"),
            QStringLiteral("Importo pagato: 9.40 EUR"), QStringLiteral("Pagamento: Contanti"),
            QStringLiteral("Codice Lotteria: ABCD1234")};
        QCOMPARE(text.mid(0, expected.size()).join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
        // The legal note at size 12 is wider than the roll: its lines may wrap.
        QCOMPARE(text.mid(expected.size()).join(QLatin1Char(' ')),
            QStringLiteral("Documento commerciale generato mediante procedura web dell'Agenzia delle Entrate "
                           "in conformità all'art. 2, comma 3 del D.Lgs. n.127/2015"));

        // One page, 80 mm wide, as long as the content.
        const QSizeF size = pageSize(PdfHelper::pdfPath());
        // Qt's PDF writer stores the page box in whole points: 227 for 226.77.
        QVERIFY2(qAbs(size.width() - 226.7716535433071) <= 0.5, qPrintable(QString::number(size.width())));
        QVERIFY2(size.height() > 300 && size.height() < 1000, qPrintable(QString::number(size.height())));
        QVERIFY(run(QStringLiteral("pdfinfo"), {PdfHelper::pdfPath()}).contains(QRegularExpression("Pages:\\s+1\\n")));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_temp->filePath(QStringLiteral("scontrino.pdf")))});
    }

    void voidWithoutLinesOrPayments()
    {
        Receipt voidDoc = cashSale(QStringLiteral("2025-04-01T09:00:00"));
        voidDoc.tipoOperazione = QStringLiteral("A");
        voidDoc.annulli = QStringLiteral("DCW2025/5111-0001");
        voidDoc.numeroProgressivo = QStringLiteral("DCW2025/5111-0002");
        const QStringList text
            = make(voidDoc, Json::array(), QStringLiteral("Non specificato"), QStringLiteral(""), 0.0, 0.0);
        QVERIFY(text.contains(QStringLiteral("di annullamento")));
        QVERIFY(!text.contains(QStringLiteral("Dettagli acquisto:")));
        // The VAT line stays, also without lines; no rounding, no empty lottery code.
        QVERIFY(text.contains(QStringLiteral("di cui IVA: 0.00 EUR")));
        QVERIFY(!text.join('\n').contains(QStringLiteral("Arr. DL")));
        QVERIFY(!text.join('\n').contains(QStringLiteral("Codice Lotteria")));
        const qsizetype payment = text.indexOf(QStringLiteral("Pagamento: Non specificato"));
        QVERIFY2(payment > 0, qPrintable(text.join(QLatin1Char('\n'))));
        QCOMPARE(text.value(payment + 1), QStringLiteral("Rif.: DCW2025/5111-0001"));
    }

    void headingWithTheCompanyNameAlone()
    {
        storeHeading(QString(), QStringLiteral("   "), QString());
        const QStringList text = make(cashSale());
        QCOMPARE(text.mid(0, 3),
            (QStringList{QStringLiteral("Bar Sport"), QStringLiteral("STAMPA di RIEPILOGO"),
                QStringLiteral("di vendita o prestazione")}));
    }

    void dateReformatted_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ISO date-time") << "2025-03-31T10:15:00"
                                       << "Data: 31/03/2025";
        QTest::newRow("ISO date") << "2025-01-05"
                                  << "Data: 05/01/2025";
        QTest::newRow("not ISO") << "31 marzo 2025"
                                 << "Data: 31 marzo 2025";
    }
    void dateReformatted()
    {
        QFETCH(QString, data);
        QFETCH(QString, shown);
        QVERIFY(make(cashSale(data)).contains(shown));
    }

    void unreadableLineTotalIsZero()
    {
        const Json lines = Json::parse(R"([{"descrizioneProdotto":"Omaggio","totale":"gratis"},{"totale":"2.00"}])");
        const QStringList text = make(cashSale(), lines);
        QVERIFY(text.contains(QStringLiteral("Omaggio 0.00 EUR")));
        QVERIFY(text.contains(QStringLiteral("2.00 EUR")));
    }

    void replacesThePreviousFileAndReportsAnOpenerFailure()
    {
        make(cashSale());
        const QByteArray first = [] {
            QFile f(PdfHelper::pdfPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(first.startsWith("%PDF"));
        Receipt other = cashSale();
        other.numeroProgressivo = QStringLiteral("DCW2025/5111-0099");
        QVERIFY(make(other).contains(QStringLiteral("Numero: DCW2025/5111-0099")));
        QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files), QStringList{QStringLiteral("scontrino.pdf")});

        m_openSucceeds = false;
        const QString failure = failureOf(PdfHelper::createAndOpenPdf(
            m_root->secure(), cashSale(), cashLines(), "Contanti", std::nullopt, 0.0, 9.39, opener()));
        QVERIFY2(failure.contains(QStringLiteral("scontrino.pdf")), qPrintable(failure));
    }
};

QTEST_MAIN(TestPdfHelper)
#include "test_pdf_helper.moc"
