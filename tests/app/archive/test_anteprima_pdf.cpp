// The preview's PDF when no program opens it: the page hears where the file
// is, and "Salva come…" copies it where the user chooses.
#include "archive/anteprima_view_model.h"
#include "printing/pdf_helper.h"
#include "support/test_env.h"
#include "support/test_shop.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// A file that cannot be opened gives the same empty array as an empty file, so the caller must
// check the content before comparing two results.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each test replaces the opener, so no PDF program is started. What differs between the two tests
// is the opener's return value: false must lead to pdfNotOpened, true to silence.
class TestAnteprimaPdf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestContext> m_shop;
    // Owns the folder behind TMPDIR during one test; destroying it deletes the PDF written there.
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_previousTmp;

    // A receipt of type A that names in annulli the number it voids. Its own number holds a slash,
    // which cannot stay in a file name.
    static QVariantMap voidReceipt()
    {
        return {{QStringLiteral("idtrx"), QStringLiteral("151000002")},
            {QStringLiteral("numeroProgressivo"), QStringLiteral("DCW2027/5111-0002")},
            {QStringLiteral("data"), QStringLiteral("02/01/2027 10:00:00")},
            {QStringLiteral("tipoOperazione"), QStringLiteral("A")},
            {QStringLiteral("annulli"), QStringLiteral("DCW2027/5111-0001")},
            {QStringLiteral("ammontareComplessivo"), 4.5}};
    }

private slots:
    void init()
    {
        m_shop = std::make_unique<TestContext>();
        m_temp = std::make_unique<QTemporaryDir>();
        // The PDF goes to the system's temporary folder: a private one here.
        m_previousTmp = qgetenv("TMPDIR");
        // Set before the test calls createPdf, so that scontrino.pdf lands in m_temp, where the
        // first test looks for it.
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }
    void cleanup()
    {
        // Put back before the folder is deleted, so that TMPDIR does not point at a directory that
        // is gone.
        qputenv("TMPDIR", m_previousTmp);
        m_temp.reset();
        m_shop.reset();
    }

    void unopenedPdfIsShownAndSavedAs()
    {
        AnteprimaViewModel vm(m_shop->app);
        vm.setReceipt(voidReceipt());
        QList<QUrl> opened;
        // Returning false plays a system where no program takes the PDF; the URL is recorded to
        // compare it with the path the page hears.
        vm.setPdfOpener([&opened](const QUrl& url) {
            opened << url;
            return false;
        });
        QSignalSpy notOpened(&vm, &AnteprimaViewModel::pdfNotOpened);
        QSignalSpy messages(&vm, &AnteprimaViewModel::message);
        vm.createPdf();
        // Waits with the event loop running, so the signal may come during createPdf or after it
        // has returned.
        QTRY_COMPARE(notOpened.size(), 1);
        const QString path = notOpened[0][0].toString();
        QCOMPARE(path, QDir(m_temp->path()).filePath(QStringLiteral("scontrino.pdf")));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        const QByteArray pdf = bytesOf(path);
        QVERIFY(pdf.startsWith("%PDF"));
        // A PDF that was not opened is announced by pdfNotOpened alone, without a message beside
        // it.
        QCOMPARE(messages.size(), 0);

        // The slash becomes a hyphen: DCW2027/5111-0002 gives scontrino-DCW2027-5111-0002.pdf.
        QCOMPARE(vm.suggestedPdfName(), QStringLiteral("scontrino-DCW2027-5111-0002.pdf"));
        QVERIFY(vm.suggestedPdfPath().endsWith(QStringLiteral("/scontrino-DCW2027-5111-0002.pdf")));
        QTemporaryDir chosen;
        const QString target = chosen.filePath(vm.suggestedPdfName());
        {
            // The target already exists, and the byte comparison below passes only if its old
            // content is wholly replaced. The inner scope closes the file before the save.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older file, longer than nothing");
        }
        // The blank put before the path must be dropped: the file is expected at target itself,
        // and the message names it without the blank.
        QVERIFY(vm.savePdfAs(QLatin1Char(' ') + target));
        QCOMPARE(bytesOf(target), pdf);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("PDF salvato in ") + target);
        QCOMPARE(messages[0][1].toBool(), false);

        // A folder that does not exist: said so, nothing claimed.
        const QString nowhere = chosen.filePath(QStringLiteral("missing/scontrino.pdf"));
        QVERIFY(!vm.savePdfAs(nowhere));
        QCOMPARE(messages.size(), 2);
        // Only the start is compared, because the text may go on with the reason. The flag checked
        // next tells a failure (true) from the success above (false).
        QVERIFY2(messages[1][0].toString().startsWith(QStringLiteral("PDF non salvato: ") + nowhere),
            qPrintable(messages[1][0].toString()));
        QCOMPARE(messages[1][1].toBool(), true);
        QVERIFY(!QFile::exists(nowhere));
    }

    // An opener that works hears nothing more.
    void openedPdfSaysNothing()
    {
        AnteprimaViewModel vm(m_shop->app);
        vm.setReceipt(voidReceipt());
        bool called = false;
        vm.setPdfOpener([&called](const QUrl&) { return called = true; });
        QSignalSpy notOpened(&vm, &AnteprimaViewModel::pdfNotOpened);
        QSignalSpy messages(&vm, &AnteprimaViewModel::message);
        vm.createPdf();
        // The silence is checked only once the opener has run; before that, empty spies would
        // prove nothing.
        QTRY_VERIFY(called);
        QCOMPARE(notOpened.size(), 0);
        QCOMPARE(messages.size(), 0);
    }
};

QTEST_MAIN(TestAnteprimaPdf)
#include "test_anteprima_pdf.moc"
