/*
 * Builds the shop's paper documents as ESC/POS bytes and sends them to the receipt printer: sale
 * and cancellation summaries, slips for receipts that were not sent, and daily totals. Each print
 * method first connects, then fills a generator using settings read at that moment, and hands the
 * finished bytes over in one job, so a failed connection or bad data stops it before any of the
 * document is sent. The add methods only append to the generator they get and end with the cut,
 * apart from the heading. When an RT printer is in use, the current day's report bypasses the
 * generator.
 */
#include "universal_printer_service.h"

#include "common/app_error.h"
#include "common/fixed.h"
#include "common/json_text.h"
#include "printer_service.h"
#include "printer_settings.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rt_settings.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"
#include "takings/takings.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace
{
const PosStyles kCenter{.align = PosAlign::Center};
const PosStyles kCenterBold{.align = PosAlign::Center, .bold = true};
const PosStyles kRight{.align = PosAlign::Right};

// Takes the service by value, so the coroutine frame owns it until the job is over.
QCoro::Task<> sendJob(QByteArray bytes, std::unique_ptr<PrinterService> service)
{
    co_await service->sendPrintData(std::move(bytes));
}

// A text field of an accounting line: missing or null gives the fallback, a
// value that is not text fails the job.
QString textField(const nlohmann::ordered_json& line, const char* key, const QString& fallback)
{
    // A line that is not an object also gives the fallback.
    if (!line.is_object() || !line.contains(key) || line.at(key).is_null())
        return fallback;
    const auto& value = line.at(key);
    // Amounts are expected as text: "12.50" passes, while the bare number 12.5 fails the job and
    // is quoted in the message.
    if (!value.is_string())
        throw AppError(QStringLiteral("\"%1\" of an accounting line is not text: %2")
                           .arg(QLatin1String(key), QString::fromStdString(value.dump())));
    return QString::fromStdString(value.get<std::string>());
}

AmountList amountsOf(const nlohmann::ordered_json& object)
{
    AmountList list;
    if (!object.is_object())
        throw AppError(
            QStringLiteral("Daily summary: expected an object, got %1").arg(QString::fromStdString(object.dump())));
    // ordered_json keeps the order of the stored keys, which becomes the order on paper; a value
    // that is not a number throws.
    for (const auto& [k, v] : object.items())
        list.emplace_back(QString::fromStdString(k), v.get<double>());
    return list;
}
} // namespace

UniversalPrinterService::UniversalPrinterService(
    PreferenceStore& prefs, SecureStore& secure, PrinterSettings& printer, RtSettings& rt, PrintTap& tap)
    : m_prefs(prefs)
    , m_secure(secure)
    , m_printer(printer)
    , m_rt(rt)
    , m_tap(tap)
{
}

QCoro::Task<std::unique_ptr<PrinterService>> UniversalPrinterService::connectedPrinter()
{
    auto service = getPrinterService(m_printer, m_tap);
    co_await service->connectToPrinter();
    co_return service;
}

PaperSize UniversalPrinterService::documentPaper() const
{
    return m_printer.documentPaper();
}

QString UniversalPrinterService::formatAmount(double value)
{
    return toFixed(value, 2);
}

QString UniversalPrinterService::formatDocumentDate(const QString& iso)
{
    QString text = iso.trimmed();
    // Accept a blank between date and time, and more than three fractional digits.
    static const QRegularExpression blank(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d)"));
    text.replace(blank, QStringLiteral("\\1T\\2"));
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Only the digits after the third are cut: .123456 becomes .123.
    text.replace(fraction, QStringLiteral("\\1"));
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that is not a date prints as it came, untrimmed.
    if (!dt.isValid())
        return iso;
    // A time with an offset is shown in UTC, so 14:30+02:00 prints as 12:30; one without an offset
    // keeps its own hour.
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toUTC();
    return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QCoro::Task<ShopHeading> UniversalPrinterService::readShopHeading()
{
    return readShopHeading(m_secure);
}

QCoro::Task<ShopHeading> UniversalPrinterService::readShopHeading(SecureStore& secure)
{
    ShopHeading heading;
    // Trimming makes an address, VAT number or phone of mere blanks count as empty, so addHeading
    // leaves its line out.
    heading.companyName = (co_await secure.readOrEmpty(QStringLiteral("ragioneSociale"))).trimmed();
    heading.address = (co_await secure.readOrEmpty(QStringLiteral("indirizzo"))).trimmed();
    heading.vatNumber = (co_await secure.readOrEmpty(QStringLiteral("partitaIVA"))).trimmed();
    heading.phone = (co_await secure.readOrEmpty(QStringLiteral("telefono"))).trimmed();
    co_return heading;
}

QCoro::Task<> UniversalPrinterService::addHeading(EscPosGenerator& g)
{
    // The generator is held by reference across this wait, so the caller must await the heading
    // before it adds the body or lets g go.
    const ShopHeading heading = co_await readShopHeading();
    g.text(heading.companyName, {.align = PosAlign::Center, .bold = true, .height = 2});
    if (!heading.address.isEmpty())
        g.text(heading.address, kCenter);
    if (!heading.vatNumber.isEmpty())
        g.text(QStringLiteral("P.IVA ") + heading.vatNumber, kCenter);
    if (!heading.phone.isEmpty())
        g.text(QStringLiteral("Tel: ") + heading.phone, kCenter);
}

void UniversalPrinterService::addDocumentBody(EscPosGenerator& g, const QString& paper,
    const std::optional<QString>& lotteryCode, const nlohmann::ordered_json& elementiContabili,
    const QString& paymentDescription, const PrintableReceipt& receipt, double rounding, double amountPaid)
{
    // Without lines the details are skipped and the VAT prints as 0.00, while the total still
    // comes from the receipt.
    const bool hasLines = elementiContabili.is_array() && !elementiContabili.empty();
    g.text(QString(), kCenter);
    g.text(QStringLiteral("STAMPA di RIEPILOGO"), kCenter);
    g.text(receipt.tipoOperazione == QLatin1String("A") ? QStringLiteral("di annullamento")
                                                        : QStringLiteral("di vendita o prestazione"),
        kCenter);
    g.hr();
    g.text(QStringLiteral("Data: ") + formatDocumentDate(receipt.data));
    g.text(QStringLiteral("Doc. N: ") + receipt.numeroProgressivo);
    g.hr();
    double vatSum = 0.0;
    if (hasLines) {
        g.text(QStringLiteral("Dettagli acquisto:"), {.bold = true});
        for (const auto& line : elementiContabili) {
            const double total = JsonText::numberOrZero(textField(line, "totale", QStringLiteral("0")));
            g.row({{JsonText::member(line, "descrizioneProdotto"), 8, {}},
                {formatAmount(total) + QStringLiteral(" EUR"), 4, kRight}});
        }
        // Each line's VAT is rounded before it is added, so the sum agrees with rounded line
        // amounts: three times 0.333 gives 0.99, not 1.00.
        for (const auto& line : elementiContabili)
            vatSum += toFixed(JsonText::numberOrZero(textField(line, "importoIVA", QStringLiteral("0"))), 2).toDouble();
    }
    g.hr();
    // Taken from the receipt and not added up from the rows above.
    g.text(QStringLiteral("Totale: ") + formatAmount(receipt.ammontareComplessivo) + QStringLiteral(" EUR"),
        {.align = PosAlign::Right, .bold = true});
    g.text(QStringLiteral("di cui IVA: ") + formatAmount(vatSum) + QStringLiteral(" EUR"), kRight);
    // A negative amount brings its own minus sign, so only a positive one needs a sign added:
    // +0.02 or -0.02.
    if (rounding != 0.0) {
        g.row({{QStringLiteral("Arr. DL N50-17 D"), 8, {.font = PosFont::B}},
            {(rounding > 0 ? QStringLiteral("+") : QString()) + formatAmount(rounding) + QStringLiteral(" EUR"), 4,
                kRight}});
    }
    g.text(QString(), kCenter);
    g.text(QStringLiteral("importo pagato: ") + formatAmount(amountPaid) + QStringLiteral(" EUR"),
        {.align = PosAlign::Right, .bold = true});
    g.text(QString(), kCenter);
    g.text(QStringLiteral("Pagamento: ") + paymentDescription);
    // A reference is printed unless annulli is missing or holds just "A".
    if (receipt.annulli && *receipt.annulli != QLatin1String("A"))
        g.text(QStringLiteral("Rif.: ") + *receipt.annulli);
    g.text(QString());
    if (lotteryCode && !lotteryCode->isEmpty())
        g.text(QStringLiteral("Codice Lotteria: ") + *lotteryCode);
    g.hr();
    // The same notice is broken by hand for each width, so a new width needs its own branch: other
    // values print no notice.
    if (paper == QLatin1String("80")) {
        g.text(QStringLiteral("Documento commerciale generato mediante"), kCenter);
        g.text(QStringLiteral("procedura web dell'Agenzia delle Entrate"), kCenter);
        g.text(QStringLiteral("in conformita' all'art. 2, comma 3"), kCenter);
        g.text(QStringLiteral("del DLGs n.127/2015"), kCenter);
        g.text(QString(), kCenter);
    } else if (paper == QLatin1String("58")) {
        g.text(QStringLiteral("Documento commerciale generato"), kCenter);
        g.text(QStringLiteral("mediante procedura web "), kCenter);
        g.text(QStringLiteral("dell'Agenzia delle Entrate in"), kCenter);
        g.text(QStringLiteral("conformita' all'art. 2 comma 3"), kCenter);
        g.text(QStringLiteral("del DLGs n.127/2015"), kCenter);
    }
    g.cut();
}

// Works from the receipt's items alone, so the total is the sum of the rows it prints.
void UniversalPrinterService::addResocontoBody(
    EscPosGenerator& g, const QString& paymentDescription, const PrintableUnsentReceipt& receipt)
{
    g.hr();
    g.text(QStringLiteral("DOCUMENTO GESTIONALE"), kCenterBold);
    g.text(QStringLiteral("ID: ") + receipt.id, kCenter);
    g.text(QStringLiteral("Data: ") + receipt.timestamp.toString(QStringLiteral("dd/MM/yyyy HH:mm")), kCenter);
    g.hr();
    g.text(QStringLiteral("Dettagli acquisto:"), {.bold = true});
    double total = 0.0;
    for (const auto& [name, prices] : receipt.items) {
        // A name with prices 2.50 and 1.20 gives two rows and adds 3.70 to the total; a name
        // without prices gives none.
        for (double price : prices) {
            g.row({{name, 8, {}}, {formatAmount(price) + QStringLiteral(" EUR"), 4, kRight}});
            total += price;
        }
    }
    g.hr();
    g.text(QStringLiteral("TOTALE: ") + formatAmount(total) + QStringLiteral(" EUR"),
        {.align = PosAlign::Right, .bold = true, .height = 2});
    g.text(QString(), kCenter);
    g.text(QStringLiteral("Pagamento: ") + paymentDescription);
    g.hr();
    // The 38 characters of this notice are printed on 80 mm paper only.
    if (g.paper() == PaperSize::Mm80)
        g.text(QStringLiteral("Documento temporaneo per mancato invio"), kCenterBold);
    g.feed(1);
    g.cut();
}

// Shared by today's report and by that of a stored day; the total is printed as given and not
// checked against the payments. The rounding is judged by its formatted text, so a leftover such
// as 0.001 or -0.001 gets no line.
void UniversalPrinterService::addDailySummary(
    EscPosGenerator& g, QDate day, const DailyDetails& details, double total, double cashRounding)
{
    const PosStyles bigBold{.align = PosAlign::Center, .bold = true, .height = 2, .width = 2};
    const PosStyles underlined{.align = PosAlign::Center, .underline = true};
    g.text(day.toString(QStringLiteral("dd/MM/yyyy")), bigBold, 1);
    g.text(QStringLiteral("=== RIEPILOGO GIORNALIERO ==="), kCenterBold, 1);
    g.text(QStringLiteral("TOTALE GIORNALIERO:\n") + formatAmount(total) + QStringLiteral(" EUR"), bigBold, 1);
    g.text(QStringLiteral("--- PAGAMENTI ---"), underlined);
    for (const auto& [label, amount] : details.payments)
        g.text(label + QStringLiteral(": ") + formatAmount(amount) + QStringLiteral(" EUR"), kCenter);
    // What the drawer holds beyond the takings.
    if (const QString rounding = formatAmount(cashRounding);
        rounding != QLatin1String("0.00") && rounding != QLatin1String("-0.00"))
        g.text(QStringLiteral("Arrotondamenti: ") + (cashRounding > 0 ? QStringLiteral("+") : QString()) + rounding
                + QStringLiteral(" EUR"),
            kCenter);
    g.text(QStringLiteral("\n--- DETTAGLIO IVA ---"), underlined);
    for (const auto& [key, gross] : details.vatCodes) {
        bool ok = false;
        // The key carries the rate: "22%" reads as 22, and a key that is no number counts as a
        // rate of zero, which leaves net equal to gross.
        double rate = QString(key).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        if (!ok)
            rate = 0.0;
        // Gross amounts include the VAT: 12.20 at 22 gives 12.20 / 1.22 = 10.00 net, and the 2.20
        // left over is the VAT.
        const double net = gross / (rate / 100.0 + 1.0);
        g.text(QStringLiteral("IVA ") + key, kCenterBold);
        g.text(QStringLiteral("Imponibile: ") + formatAmount(net) + QStringLiteral(" EUR"), kCenter);
        g.text(QStringLiteral("IVA: ") + formatAmount(gross - net) + QStringLiteral(" EUR"), kCenter);
        g.text(QStringLiteral("Totale: ") + formatAmount(gross) + QStringLiteral(" EUR\n"), kCenter);
    }
    g.text(QString(30, QLatin1Char('=')), kCenter, 1);
    g.cut();
}

// The arguments are taken by value because the coroutine may outlive the caller's temporaries.
QCoro::Task<> UniversalPrinterService::printAutomaticallyESC(std::optional<QString> lotteryCode,
    nlohmann::ordered_json elementiContabili, QString paymentDescription, PrintableReceipt receipt, double rounding,
    double amountPaid, std::optional<DrawerPulse> drawer)
{
    auto service = co_await connectedPrinter();
    EscPosGenerator g(documentPaper(), m_printer.codeTable());
    // The pulse goes ahead of the text in the same job, so it reaches the printer before the
    // document, and not at all when the connection failed.
    if (drawer)
        g.openDrawer(*drawer);
    co_await addHeading(g);
    addDocumentBody(
        g, m_printer.paperSetting(), lotteryCode, elementiContabili, paymentDescription, receipt, rounding, amountPaid);
    co_await sendJob(g.bytes(), std::move(service));
}

QCoro::Task<> UniversalPrinterService::printAutomaticallyResoconto(
    QString paymentDescription, PrintableUnsentReceipt receipt, std::optional<DrawerPulse> drawer)
{
    auto service = co_await connectedPrinter();
    EscPosGenerator g(documentPaper(), m_printer.codeTable());
    if (drawer)
        g.openDrawer(*drawer);
    co_await addHeading(g);
    addResocontoBody(g, paymentDescription, receipt);
    co_await sendJob(g.bytes(), std::move(service));
}

QCoro::Task<> UniversalPrinterService::printRiepilogoESC()
{
    // The transport comes first, so a broken printer setting fails even when
    // the RT printer makes the report.
    auto service = co_await connectedPrinter();
    const DailyDetails details = TransactionService::getDailyDetails(m_prefs);
    const double total = Takings(m_prefs).dailyTotal();
    const double rounding = Takings(m_prefs).cashRounding();
    // With an RT printer in use the figures above are not printed, and the connected receipt
    // printer is let go without a job.
    if (m_rt.useRt()) {
        if (m_rt.kind() == QLatin1String("epson")) {
            EpsonFiscalPrinter rt(RtSettings::parseIp(m_rt.ipAddress()), RtSettings::epsonPort(), m_rt.epsonTimeouts());
            co_await rt.sendCommand(QStringLiteral("1f"));
        }
        co_return;
    }
    // Daily reports are laid out for 58 mm whatever paper is stored.
    EscPosGenerator g(PaperSize::Mm58, m_printer.codeTable());
    addDailySummary(g, QDate::currentDate(), details, total, rounding);
    co_await sendJob(g.bytes(), std::move(service));
}

QCoro::Task<> UniversalPrinterService::printRiepilogoForDay(QDate day, nlohmann::ordered_json summary)
{
    auto service = co_await connectedPrinter();
    DailyDetails details;
    // A missing section is an empty list and a missing total is 0.00, but a section that is
    // present and not an object, null included, fails the job before it is sent.
    details.payments = amountsOf(summary.value("payments", nlohmann::ordered_json::object()));
    details.vatCodes = amountsOf(summary.value("vatCodes", nlohmann::ordered_json::object()));
    const double total = summary.value("total", nlohmann::ordered_json(0.0)).get<double>();
    EscPosGenerator g(PaperSize::Mm58, m_printer.codeTable());
    addDailySummary(g, day, details, total);
    co_await sendJob(g.bytes(), std::move(service));
}
