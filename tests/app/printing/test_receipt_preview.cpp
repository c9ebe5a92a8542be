#include "printing/printer_configuration_view_model.h"
#include "printing/printer_settings.h"
#include "printing/receipt_painter.h"
#include "printing/receipt_preview_model.h"
#include "storage/preference_store.h"
#include "support/test_env.h"
#include "support/test_shop.h"
#include "virtual_escpos_printer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// A centred title, a QR code of the payload and a cut, as a printer would
// get them.
QByteArray qrJob(const QByteArray& payload)
{
    QByteArray job = bytes({0x1b, '@', 0x1b, 'a', 1, 0x1b, 'E', 1}) + "Scontrino\n";
    job += bytes({0x1d, '(', 'k', 3, 0, 49, 67, 5, 0x1d, '(', 'k', 3, 0, 49, 69, 49});
    const int length = int(payload.size()) + 3;
    job += bytes({0x1d, '(', 'k', length & 0xff, length >> 8, 49, 80, 48}) + payload;
    job += bytes({0x1d, '(', 'k', 3, 0, 49, 81, 48});
    job += QByteArray(3, '\n') + bytes({0x1d, 'V', 48});
    return job;
}
} // namespace

class TestReceiptPreview : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestContext> m_shop;
    PreferenceStore& prefs() { return m_shop->root.prefs(); }
    AppContext& app() { return m_shop->app; }

    // Prints the test page from the settings screen to a virtual printer.
    void printTestPage(VirtualEscPosPrinter& printer)
    {
        PrinterConfigurationViewModel vm(app());
        vm.setPrinterPort(QStringLiteral("WiFi"));
        vm.setPrinterIp(QStringLiteral("127.0.0.1"));
        vm.setTcpPort(QString::number(printer.port()));
        vm.save();
        QSignalSpy messages(&vm, &PrinterConfigurationViewModel::message);
        const auto before = printer.jobs().size();
        vm.printTestPage();
        QTRY_COMPARE(messages.count(), 1);
        QTRY_COMPARE(printer.jobs().size(), before + 1);
    }

private slots:
    void init() { m_shop = std::make_unique<TestContext>(); }
    void cleanup() { m_shop.reset(); }

    // The QR code drawn on the paper is the one the printer would print: a
    // barcode reader gets the payload back from the picture.
    void paintedQrCodeScans()
    {
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty())
            QSKIP("zbarimg (zbar-tools) is not installed");
        const QByteArray payload("https://lirenza.example/scontrino?n=0001-0042&t=4.80");
        const auto receipt = renderEscPos(qrJob(payload), 384);
        QVERIFY(receipt.problems.isEmpty());
        const QImage image = ReceiptPainter::image(receipt, 2.0);
        QCOMPARE(image.width(), int(ReceiptPainter::size(receipt).width() * 2));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("receipt.png"));
        // The reader wants an opaque picture: the paper on a dark desk.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::darkGray);
        {
            QPainter p(&flat);
            p.drawImage(0, 0, image);
        }
        QVERIFY(flat.save(file));
        QProcess reader;
        QSignalSpy finished(&reader, &QProcess::finished);
        reader.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sqrcode.enable"), file});
        QVERIFY(finished.wait(30000));
        QCOMPARE(reader.exitCode(), 0);
        QCOMPARE(reader.readAllStandardOutput().trimmed(), payload);
    }

    // Paper with a torn edge at the cut, transparent between the teeth, ink
    // on the title line.
    void paperAndTear()
    {
        const auto receipt = renderEscPos(qrJob("x") + "after the cut\n", 384);
        const QImage image = ReceiptPainter::image(receipt);
        const QSizeF size = ReceiptPainter::size(receipt);
        QCOMPARE(image.width(), 384 + 32);
        QVERIFY(size.height() > 100);
        // Top-left corner: paper (no tear above the first piece).
        QCOMPARE(qAlpha(image.pixel(1, 1)), 255);
        // The title is bold ink near the centre of the first line.
        int ink = 0;
        for (int x = 150; x < 270; ++x)
            for (int y = 12; y < 36; ++y)
                ink += qGray(image.pixel(x, y)) < 100;
        QVERIFY2(ink > 50, qPrintable(QString::number(ink)));
        // Somewhere along the tear a row is partly transparent (between
        // the teeth) and partly paper: scan the image for such a row.
        bool torn = false;
        for (int y = 0; y < image.height() && !torn; ++y) {
            int clear = 0, paper = 0;
            for (int x = 0; x < image.width(); ++x)
                (qAlpha(image.pixel(x, y)) == 0 ? clear : paper) += 1;
            torn = clear > 20 && paper > 20 && y > 40;
        }
        QVERIFY(torn);
        // Below the gap the next piece carries the text after the cut.
        QCOMPARE(receipt.texts().last(), QStringLiteral("after the cut"));
    }

    // Jobs reach the model through the printing path only when the demo
    // runs or the setting is on; the newest comes first, the oldest go.
    void modelCollectsSentJobs()
    {
        VirtualEscPosPrinter printer;
        ReceiptPreviewModel model(&app());
        QVERIFY(!model.enabled());
        printTestPage(printer);
        QCOMPARE(model.count(), 0);

        PrinterConfigurationViewModel vm(app());
        QVERIFY(!vm.printPreview());
        vm.setPrintPreview(true);
        vm.save();
        QCOMPARE(prefs().getBool(PrinterSettings::previewKey()), std::optional<bool>(true));
        QVERIFY(model.enabled());
        QVERIFY(PrinterConfigurationViewModel(app()).printPreview());

        prefs().setString(QStringLiteral("paper_size"), QStringLiteral("80"));
        QSignalSpy added(&model, &ReceiptPreviewModel::jobAdded);
        printTestPage(printer);
        QCOMPARE(added.count(), 1);
        QCOMPARE(model.count(), 1);
        const QModelIndex first = model.index(0);
        // The on-screen job is byte for byte the printed one.
        QCOMPARE(first.data(ReceiptPreviewModel::BytesRole).toByteArray(), printer.jobs().last());
        QCOMPARE(first.data(ReceiptPreviewModel::ColumnsRole).toInt(), 48);
        QCOMPARE(first.data(ReceiptPreviewModel::TitleRole).toString(), QStringLiteral("*** TEST PAGE ***"));
        QVERIFY(model.texts(0).contains(QStringLiteral("àèéìòù €")));

        prefs().setString(QStringLiteral("paper_size"), QStringLiteral("58"));
        for (int i = 0; i < ReceiptPreviewModel::capacity() + 3; ++i)
            model.addJob(QByteArray("job ") + QByteArray::number(i) + '\n');
        QCOMPARE(model.count(), ReceiptPreviewModel::capacity());
        QCOMPARE(model.rowCount(), ReceiptPreviewModel::capacity());
        QCOMPARE(model.index(0).data(ReceiptPreviewModel::TitleRole).toString(),
            QStringLiteral("job %1").arg(ReceiptPreviewModel::capacity() + 2));
        QCOMPARE(model.index(0).data(ReceiptPreviewModel::ColumnsRole).toInt(), 32);
        QCOMPARE(model.index(ReceiptPreviewModel::capacity() - 1).data(ReceiptPreviewModel::TitleRole).toString(),
            QStringLiteral("job 3"));
        model.clear();
        QCOMPARE(model.count(), 0);
    }
};

QTEST_MAIN(TestReceiptPreview)
#include "test_receipt_preview.moc"
