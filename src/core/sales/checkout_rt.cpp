// The RT route of checkout and the sale it may leave to be verified.
#include "checkout_service.h"

#include "cart.h"
#include "catalogue/catalogue.h"
#include "checkout_ui.h"
#include "common/app_error.h"
#include "payment_reading.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rt_line_writer.h"
#include "rt/rt_settings.h"
#include "rt_sale_journal.h"
#include "sales_log.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/transaction_service.h"

namespace
{
const QString kRtFailed = QStringLiteral("Vendita sulla stampante RT non riuscita: ");
const QString kNoAcknowledgement = QStringLiteral("Nessuna conferma dalla stampante RT. ");
const QString kNotPrinted
    = QStringLiteral("Stampante RT: vendita non stampata (%1). Il carrello è intatto: riprovare.");

// What the cashier is told of a sale that stopped before its payment line.
QString notPrinted(bool connected)
{
    return kNotPrinted.arg(
        connected ? QStringLiteral("connessione interrotta") : QStringLiteral("stampante non raggiungibile"));
}

// The line protocol is never answered, and TCP acknowledges bytes that land
// in the printer's buffers whether it reads them or not: on "epson" only the
// answer to a status question asked after the payment line shows that the
// printer is there and took the sale. None, one that does not check, or a
// printer out of service leaves the sale uncertain.
QCoro::Task<> confirmOnEpson(QString address, quint16 port, EpsonFiscalPrinter::Timeouts timeouts)
{
    EpsonFiscalPrinter printer(RtSettings::parseIp(address), port, timeouts);
    auto asking = printer.command(QStringLiteral("1074"));
    const EpsonAnswer status = co_await std::move(asking);
    if (!EpsonFiscalPrinter::inService(status))
        throw AppError(
            QStringLiteral("la stampante RT non è in servizio (stato %1, %2)").arg(status.status, status.data));
}
} // namespace

QCoro::Task<> CheckoutService::rtRoute(QString kind, QString address)
{
    const quint16 port = RtSettings::portOf(kind);
    if (port == 0)
        co_return;
    const RtPrinterKind printer = kind == QLatin1String("edit") ? RtPrinterKind::Edit : RtPrinterKind::Epson;
    if (!m_rtToVerify.isEmpty()) {
        // The last sale may be on the paper: printing another one now could
        // print it twice.
        message(m_rtToVerify, true);
        co_return;
    }
    // Failures are logged. One that stopped the sale before its payment line
    // is shown in red (the cart is still there); a sale that may have been
    // printed brings up its question.
    RtSaleJournal journal(m_prefs);
    RtSaleJournal::Entry entry;
    bool journaled = false;
    bool paying = false; // the payment line may have reached the printer
    bool connected = false;
    std::optional<QString> failure;
    std::optional<QString> notShown; // what the cashier sees of a sale not printed
    try {
        RtSettings::parseIp(address);
        entry.stage = QStringLiteral("sending");
        entry.kind = kind;
        entry.cartItems = m_cart.toCartItemList();
        entry.vatCodes = vatCodesOf(entry.cartItems);
        entry.total = totalOf(entry.cartItems);
        entry.startedAt = QDateTime::currentDateTime();
        journal.write(entry);
        journaled = true;
        setFlags(true, true, false);
        CheckoutUi* ui = m_ui;
        const double total = entry.total;
        const std::function<QCoro::Task<std::optional<QString>>()> choose = [this, ui, kind, total] {
            setFlags(true, false, false);
            return ui->chooseRtPayment(kind, total);
        };
        const std::function<void(const QString&)> beforePayment = [&journal, &entry, &paying](const QString& answer) {
            entry.stage = QStringLiteral("paying");
            entry.payment = answer;
            journal.write(entry);
            paying = true;
        };
        auto writing = RtLineWriter::writeSaleAsking(
            printer, address, port, toBucket(entry.cartItems), entry.vatCodes, choose, beforePayment, &connected);
        const std::optional<QString> answer = co_await std::move(writing);
        if (answer && printer == RtPrinterKind::Epson) {
            auto confirming = confirmOnEpson(address, port, m_rt.epsonTimeouts());
            co_await std::move(confirming);
        }
        // On "edit" nothing can confirm the sale: its line protocol answers
        // nothing, so a sale whose bytes all left counts as printed even on a
        // printer that never read them. That is a limit of that printer kind.
        // The stock, the takings, the emptied cart and the journal's end in
        // one commit: a crash cannot leave a printed sale out of the takings
        // or in the cart to be printed again.
        PreferenceStore::Transaction transaction(m_prefs);
        recordRtSale(entry, answer);
        journal.clear();
        transaction.commit();
        // The line protocol has no drawer command: a cash sale opens the
        // drawer through the receipt printer, once the sale is recorded.
        if (answer) {
            emit salePaid(totalOf(entry.cartItems), *answer);
            openDrawerBeside(*answer);
        }
        if (answer && printer == RtPrinterKind::Edit)
            message(QStringLiteral("Scontrino inviato!"), false);
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
        notShown = notPrinted(connected);
    }
    logErrorToFile(kRtFailed + *failure, std::nullopt);
    if (!journaled)
        co_return;
    try {
        if (!paying) {
            // Without its payment line the printer cannot have completed the
            // receipt: a plain failure, the sale stays in the cart.
            journal.clear();
            message(*notShown, true);
            co_return;
        }
        entry.stage = QStringLiteral("uncertain");
        journal.write(entry);
    } catch (const std::exception& e) {
        // The journal on disk still says how far it got: the next start decides.
        logErrorToFile(errorText(e), std::nullopt);
    }
    const QString question = RtSaleJournal::question(entry, QDateTime::currentDateTime());
    setRtToVerify(question);
    message(kNoAcknowledgement + question, true);
}

void CheckoutService::recordRtSale(const RtSaleJournal::Entry& entry, const std::optional<QString>& payment)
{
    // The printer takes the units off whether or not a payment was chosen.
    m_catalogue.decrementStock(unitsOf(entry.cartItems));
    if (!payment)
        return;
    m_ledger.processBucketAndAddTransactions(
        toBucket(entry.cartItems), getReadablePaymentMethod(entry.kind, *payment), entry.vatCodes);
    m_cart.removeUnits(entry.cartItems);
    m_cart.writePendingSave();
}

void CheckoutService::setRtToVerify(const QString& question)
{
    if (m_rtToVerify == question)
        return;
    m_rtToVerify = question;
    emit rtSaleToVerifyChanged();
}

void CheckoutService::recoverRtSaleAtStart()
{
    RtSaleJournal journal(m_prefs);
    auto entry = journal.current();
    if (!entry)
        return;
    if (entry->stage == QLatin1String("sending")) {
        // The payment line never left: nothing can have been printed.
        qCInfo(lcSales, "Vendita RT di €%.2f interrotta prima del pagamento: non stampata.", entry->total);
        journal.clear();
        return;
    }
    // The printer cannot be asked about its last receipt: only the paper can tell.
    logErrorToFile(QStringLiteral("Scontrino RT di €%1 senza conferma della stampante: da verificare.")
                       .arg(entry->total, 0, 'f', 2),
        std::nullopt);
    if (entry->stage != QLatin1String("uncertain")) {
        entry->stage = QStringLiteral("uncertain");
        journal.write(*entry);
    }
    setRtToVerify(RtSaleJournal::question(*entry, QDateTime::currentDateTime()));
}

void CheckoutService::answerRtSaleToVerify(bool printed)
{
    if (m_rtToVerify.isEmpty())
        return;
    try {
        RtSaleJournal journal(m_prefs);
        const auto entry = journal.current();
        PreferenceStore::Transaction transaction(m_prefs);
        if (entry && printed)
            recordRtSale(*entry, entry->payment);
        journal.clear();
        transaction.commit();
        // A restart empties the cart: the unprinted sale goes back into it to be
        // rung again. Within the same run the cart still holds it.
        if (entry && !printed && m_cart.bucket().isEmpty())
            m_cart.addLines(entry->cartItems);
        if (entry)
            qCInfo(lcSales, "Scontrino RT di €%.2f %s secondo l'utente.", entry->total,
                printed ? "stampato e registrato" : "non stampato");
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        message(kRtFailed + errorText(e), true);
        return;
    }
    setRtToVerify({});
}
