/*
 * Draws the summary of a receipt as a single PDF page whose height follows from its content.
 * layOut() runs twice over a Column: first without a painter, to find the height, then with one,
 * to draw on a page of that size. Both passes must therefore see the same fonts, device resolution
 * and data. createAndOpenPdf() wraps this with reading the shop heading, replacing the file in the
 * temporary folder and opening it; saveCopy() later copies whatever that file holds.
 */
#include "pdf_helper.h"

#include "archive/receipt_preview.h"
#include "common/app_error.h"
#include "universal_printer_service.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace
{
// 80 mm roll paper with 5 mm margins, in points (the writer runs at 72 dpi,
// so one device unit is one point).
constexpr qreal kPageWidth = 226.7716535433071;
constexpr qreal kMargin = 14.173228346456694;
// 80 mm less two margins of 5 mm leaves 70 mm, about 198.4 points.
constexpr qreal kContentWidth = kPageWidth - 2 * kMargin;

// Lays the page out top to bottom. Without a painter it only measures, so the
// same code gives the page height first and then draws on a page of it.
class Column
{
public:
    // The device is needed even when only measuring: font metrics are taken from it, so text wraps
    // alike in both passes.
    Column(QPaintDevice* device, QPainter* painter)
        : m_device(device)
        , m_painter(painter)
    {
    }

    // Where the next block would start; the bottom margin is not in it and writePdf() adds it.
    qreal bottom() const { return m_y; }

    void gap(qreal points) { m_y += points; }

    void text(const QString& text, const QFont& font, Qt::Alignment align = Qt::AlignLeft)
    {
        const QFontMetricsF metrics(font, m_device);
        const int flags = int(align) | Qt::AlignTop | Qt::TextWordWrap;
        // The height is as good as unlimited, so only the content width makes the text wrap.
        const QRectF area(kMargin, m_y, kContentWidth, 1e6);
        const QRectF used = metrics.boundingRect(area, flags, text);
        // Takes at least one line's height, so an empty text still moves the layout down.
        const qreal height = std::max(used.height(), metrics.height());
        if (m_painter) {
            m_painter->setFont(font);
            m_painter->drawText(QRectF(kMargin, m_y, kContentWidth, height), flags, text);
        }
        // Advances outside the painter check, as every block here must, or the measured height
        // would not match the drawing.
        m_y += height;
    }

    // A description on the left and an amount on the right; a description
    // too long for the space left is shortened rather than overprinted.
    void row(const QString& left, const QString& right, const QFont& font)
    {
        const QFontMetricsF metrics(font, m_device);
        const qreal rightWidth = metrics.horizontalAdvance(right);
        const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
        // With an amount 40 points wide and a space of 3, the description gets about 155.4 points.
        // The floor of 0 covers an amount wider than the whole line.
        const QString shown
            = metrics.elidedText(left, Qt::ElideRight, std::max<qreal>(0, kContentWidth - rightWidth - space));
        if (m_painter) {
            m_painter->setFont(font);
            const QRectF line(kMargin, m_y, kContentWidth, metrics.height());
            // Both texts share one rectangle, aligned to opposite sides; the shortening above is
            // what keeps them apart.
            m_painter->drawText(line, Qt::AlignLeft | Qt::AlignTop, shown);
            m_painter->drawText(line, Qt::AlignRight | Qt::AlignTop, right);
        }
        m_y += metrics.height();
    }

    // Takes 8 points in all, with the line in the middle.
    void divider()
    {
        m_y += 4;
        if (m_painter)
            m_painter->drawLine(QPointF(kMargin, m_y), QPointF(kMargin + kContentWidth, m_y));
        m_y += 4;
    }

private:
    // Both pointers are borrowed and must outlive the column; a null painter means measuring only.
    QPaintDevice* m_device;
    QPainter* m_painter;
    qreal m_y = kMargin;
};

// Works on a copy of the base font, so the family and the style strategy set in writePdf() carry
// over to every size.
QFont sized(const QFont& base, qreal pointSize, bool bold = false)
{
    QFont font(base);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont bold(const QFont& base)
{
    QFont font(base);
    font.setBold(true);
    return font;
}

// Whatever is placed here must depend on the arguments alone: a value that changed between the two
// passes would leave the page too short or too long.
void layOut(
    Column& c, const QFont& base, const ShopHeading& heading, const Receipt& receipt, const ReceiptPreview& preview)
{
    c.text(heading.companyName, sized(base, 20, true), Qt::AlignHCenter);
    // Absent heading fields are empty and are skipped, so they leave no blank line; the company
    // name above is placed regardless.
    if (!heading.address.isEmpty())
        c.text(heading.address, base, Qt::AlignHCenter);
    if (!heading.vatNumber.isEmpty())
        c.text(QStringLiteral("P.IVA ") + heading.vatNumber, base, Qt::AlignHCenter);
    if (!heading.phone.isEmpty())
        c.text(QStringLiteral("Tel: ") + heading.phone, base, Qt::AlignHCenter);
    c.gap(10);
    c.text(QStringLiteral("STAMPA di RIEPILOGO"), bold(base), Qt::AlignHCenter);
    c.text(ReceiptPreview::kindText(receipt), base, Qt::AlignHCenter);
    c.divider();
    c.text(QStringLiteral("Data: ") + ReceiptPreview::pdfDate(receipt.data), base);
    c.text(QStringLiteral("Numero: ") + receipt.numeroProgressivo, base);
    c.divider();
    if (preview.hasLines()) {
        c.text(QStringLiteral("Dettagli acquisto:"), bold(base));
        c.gap(4);
        for (const auto& line : preview.lineRows())
            c.row(line.description, ReceiptPreview::amountText(line.total), base);
        c.divider();
    }
    c.text(QStringLiteral("Totale: ") + ReceiptPreview::amountText(receipt.ammontareComplessivo), bold(base));
    c.text(QStringLiteral("di cui IVA: ") + ReceiptPreview::amountText(preview.vatTotal), base);
    if (preview.hasRounding()) {
        c.gap(6);
        c.text(QStringLiteral("Arr. DL N50-17 D:"), base);
        c.text(preview.roundingText(), base);
    }
    c.gap(8);
    c.text(QStringLiteral("Importo pagato: ") + ReceiptPreview::amountText(preview.amountPaid), bold(base));
    c.gap(6);
    c.text(QStringLiteral("Pagamento: ") + preview.paymentDescription, base);
    if (const auto reference = ReceiptPreview::reference(receipt))
        c.text(QStringLiteral("Rif.: ") + *reference, base);
    if (preview.hasLotteryCode()) {
        c.gap(6);
        c.text(QStringLiteral("Codice Lotteria: ") + *preview.lotteryCode, base);
    }
    c.divider();
    c.gap(10);
    for (const QString& line : ReceiptPreview::footer(false))
        c.text(line, sized(base, 12), Qt::AlignHCenter);
}
} // namespace

QString PdfHelper::pdfPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("scontrino.pdf"));
}

QString PdfHelper::saveCopy(const QString& target)
{
    QFile source(pdfPath());
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 non leggibile: %2").arg(source.fileName(), source.errorString());
    const QByteArray bytes = source.readAll();
    // Writes to a temporary file that takes the target's place only on commit, so a failure leaves
    // an existing target as it was.
    QSaveFile copy(target);
    // The order matters: the commit is tried only after a complete write, and a short write counts
    // as a failure.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        return QStringLiteral("%1 non scrivibile: %2").arg(target, copy.errorString());
    return {};
}

bool PdfHelper::writePdf(QIODevice& device, const ShopHeading& heading, const Receipt& receipt,
    const nlohmann::ordered_json& lines, const QString& paymentDescription, const std::optional<QString>& lotteryCode,
    double rounding, double amountPaid)
{
    ReceiptPreview preview;
    // Anything but an array counts as no lines. The VAT total below is computed from this cleaned
    // value, so it has to come after it.
    preview.lines = lines.is_array() ? lines : nlohmann::ordered_json::array();
    preview.paymentDescription = paymentDescription;
    preview.lotteryCode = lotteryCode;
    preview.rounding = rounding;
    preview.amountPaid = amountPaid;
    preview.vatTotal = ReceiptPreview::vatTotalOf(preview.lines);

    QPdfWriter writer(&device);
    // Must be set before measuring, since the metrics follow the device's resolution; at 72 dpi a
    // unit is a point, as the constants assume.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Scontrino ") + receipt.numeroProgressivo);
    // Column applies its own margins, so the writer's would be added on top of them.
    writer.setPageMargins(QMarginsF());
    // The application's default family at a fixed 10 points, so the roll
    // reads the same whatever the desktop's size; without ligatures, which
    // would reach a copy from the PDF as single characters ("ff", "fi").
    QFont base;
    base.setStyleStrategy(QFont::PreferNoShaping);
    base.setPointSizeF(10);

    Column measure(&writer, nullptr);
    layOut(measure, base, heading, receipt, preview);
    // If the content ends at 314.2, the page becomes about 328.4 points high.
    const qreal height = measure.bottom() + kMargin;
    // The writer keeps the page box in whole points (227 wide); the layout
    // stays on the 80 mm grid.
    if (!writer.setPageSize(QPageSize(QSizeF(kPageWidth, height), QPageSize::Point, QString(), QPageSize::ExactMatch)))
        return false;

    // Begins only after the page size is set, because starting to paint opens the first page with
    // the size known by then.
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // A fresh column starts again from the top margin.
    Column draw(&writer, &painter);
    layOut(draw, base, heading, receipt, preview);
    // Ending the painter finishes the document, so its result is part of the success.
    return painter.end();
}

QCoro::Task<> PdfHelper::createAndOpenPdf(SecureStore& secure, Receipt receipt, nlohmann::ordered_json lines,
    QString paymentDescription, std::optional<QString> lotteryCode, double rounding, double amountPaid, Opener open)
{
    // The only suspension: the arguments are taken by value to survive it, while the store must
    // stay alive through it. From here to the end the function runs without yielding to the event
    // loop.
    const ShopHeading heading = co_await UniversalPrinterService::readShopHeading(secure);
    const QString path = pdfPath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Impossibile scrivere %1: %2").arg(path, file.errorString()));
    if (!writePdf(file, heading, receipt, lines, paymentDescription, lotteryCode, rounding, amountPaid)) {
        // Drops the half-written file, so the previous PDF stays in place.
        file.cancelWriting();
        throw AppError(QStringLiteral("Impossibile creare il PDF ") + path);
    }
    // The new document is at path only after this, which is why opening comes last.
    if (!file.commit())
        throw AppError(QStringLiteral("Impossibile scrivere %1: %2").arg(path, file.errorString()));
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = open ? open(url) : QDesktopServices::openUrl(url);
    if (!opened)
        throw NotOpened(path);
}
