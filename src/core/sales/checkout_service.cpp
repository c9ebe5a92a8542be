#include "checkout_service.h"

#include "cart.h"
#include "catalogue/catalogue.h"
#include "checkout_ui.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "common/json_text.h"
#include "portal/receipt_service.h"
#include "printing/universal_printer_service.h"
#include "rt/rt_line_writer.h"
#include "rt/rt_settings.h"
#include "sale_journal.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/transaction_service.h"
#include "unsent_queue.h"

#include <QCoroTimer>
#include <utility>

using namespace std::chrono_literals;

namespace
{
const QString kSent = QStringLiteral("Scontrino inviato con successo!");
const QString kUnreachable = QStringLiteral("Portale non raggiungibile: scontrino salvato, verrà inviato più tardi");
const QString kReprintKey = QStringLiteral("scontrini_da_ristampare");
const QString kUnprinted = QStringLiteral(
    "Scontrino certificato e registrato negli incassi, ma non stampato: ristampalo da \"Scontrini non inviati\"");
const QString kNotRecorded = QStringLiteral("Scontrino certificato ma non registrato negli incassi (%1): nuovo "
                                            "tentativo ogni pochi secondi");
const QString kQueued = QStringLiteral("Errore invio scontrino: scontrino salvato localmente, verra' inviato al "
                                       "server quando la connessione sara' disponibile.");

Bucket toBucket(const QList<CartItemModel>& lines)
{
    Bucket bucket;
    for (const auto& line : lines)
        bucket.emplace_back(line.name, line.prices);
    return bucket;
}

QList<QPair<QString, qint64>> unitsOf(const QList<CartItemModel>& lines)
{
    QList<QPair<QString, qint64>> units;
    for (const auto& line : lines)
        units.append({line.name, qint64(line.prices.size())});
    return units;
}

} // namespace

// The flags of a running flow, reset however the flow ends.
class CheckoutService::FlowGuard
{
public:
    FlowGuard(CheckoutService& service, bool sendingAll)
        : m_service(service)
    {
        m_service.setFlags(true, false, sendingAll);
    }
    ~FlowGuard() { m_service.setFlags(false, false, false); }

private:
    CheckoutService& m_service;
};

CheckoutService::CheckoutService(PreferenceStore& prefs, Cart& cart, UnsentQueue& queue, TransactionService& ledger,
    PortalClient& portal, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_cart(cart)
    , m_queue(queue)
    , m_ledger(ledger)
    , m_portal(portal)
    , m_journal(prefs)
{
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Never in the middle of a flow: the next sale retries first anyway.
        if (!m_busy)
            recordUnrecorded();
    });
}

CheckoutService::~CheckoutService()
{
    // What could not be written is at least in the error log, with what a
    // support call needs to add it by hand.
    for (const auto& sale : m_unrecorded)
        logErrorToFile(QStringLiteral("Chiusura con una vendita certificata non registrata negli incassi: idtrx %1, "
                                      "%2, righe %3")
                           .arg(sale.idtrx, sale.ownLabel, QString::fromStdString(sale.ownLines.dump())),
            std::nullopt);
}

void CheckoutService::setFlags(bool busy, bool sending, bool sendingAll)
{
    if (busy == m_busy && sending == m_sending && sendingAll == m_sendingAll)
        return;
    m_busy = busy;
    m_sending = sending;
    m_sendingAll = sendingAll;
    emit busyChanged();
}

void CheckoutService::message(const QString& text, bool error)
{
    if (m_ui)
        m_ui->showMessage(text, error);
}

VatCodes CheckoutService::catalogueVatCodes() const
{
    VatCodes codes;
    if (Catalogue* catalogue = m_ui ? m_ui->catalogue() : nullptr)
        for (const auto& entry : catalogue->vatCodes())
            codes.insert(entry.key(), entry.value());
    return codes;
}

QCoro::Task<> CheckoutService::checkout(bool isInvoice)
{
    if (m_busy || !m_ui || m_cart.bucket().isEmpty())
        co_return;
    if (!readyForSale())
        co_return;
    FlowGuard guard(*this, false);
    bool useRT = false;
    QString kind = QStringLiteral("epson");
    QString address;
    try {
        useRT = RtSettings::useRt(m_prefs);
        kind = m_prefs.getString(QStringLiteral("selected_rt_printer")).value_or(kind);
        address = RtSettings::ipAddress(m_prefs);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }

    std::optional<QString> code;
    if (!useRT)
        code = co_await m_ui->choosePayment();

    if (isInvoice) {
        // The invoice branch takes the cart from here; until it exists the
        // flow ends after the payment question, as for a missing client.
    } else if (useRT) {
        auto route = rtRoute(kind, address);
        co_await std::move(route);
    } else {
        auto route = portalRoute(code);
        co_await std::move(route);
    }
    m_ui->focusBarcode();
}

QCoro::Task<> CheckoutService::portalRoute(std::optional<QString> code)
{
    if (!code) {
        message(QStringLiteral("Nessun metodo di pagamento selezionato"), false);
        co_return;
    }
    QString failure;
    QList<CartItemModel> lines;
    try {
        if (*code != QLatin1String("PE"))
            m_ui->setLotteryCode(QString()); // the lottery code goes with electronic payments only
        setFlags(true, true, false);
        // What is sent is the cart as it is now; units added while it is on
        // its way stay in the cart for the next sale.
        lines = m_cart.toCartItemList();
        const VatCodes vatCodes = catalogueVatCodes();
        const QString lottery = m_ui->lotteryCode();
        const std::optional<quint64> noQueueEntry;
        auto posting = post(lines, vatCodes, *code, lottery, noQueueEntry);
        const auto accepted = co_await std::move(posting);
        if (accepted) {
            message(kSent, false);
            auto completing = complete(*accepted, false);
            co_await std::move(completing);
        } else {
            storeUnsentReceipt(descrizioneTipoPagamento(*code), lines);
            m_cart.removeUnits(lines);
            failure = AppError(kQueued).text();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
        // Nothing reached the portal: the sale waits in the queue like a
        // refused one, instead of leaving the cashier to guess at "Salva".
        // A failure after the request may have left is never queued here.
        if (wasNeverSent(e) && !lines.isEmpty()) {
            try {
                storeUnsentReceipt(descrizioneTipoPagamento(*code), lines);
                m_cart.removeUnits(lines);
                failure = kUnreachable;
            } catch (const std::exception& queueing) {
                failure = errorText(queueing);
            }
        }
    }
    if (!failure.isEmpty())
        message(failure, true);
}

QCoro::Task<std::optional<CheckoutService::Accepted>> CheckoutService::post(QList<CartItemModel> lines,
    VatCodes vatCodes, QString code, QString lotteryCode, std::optional<quint64> queueSerial)
{
    CartBucket bucket;
    for (const auto& line : lines)
        bucket.append({line.name, line.prices});

    // Our own copy of the document: its accounting lines are what the ledger
    // records if the portal's copy cannot be had. A document that cannot be
    // built is refused by sendDC below with its own message.
    Accepted accepted;
    bool journaled = false;
    try {
        const OrderedJson own
            = buildJsonPayload(CedentePrestatore{}, bucket, vatCodes, code, lotteryCode).documentoCommerciale.toJson();
        accepted.ownLines = own.value("elementiContabili", OrderedJson::array());
        accepted.ownLabel
            = readPayment(own.value("vendita", OrderedJson::array()), own.at("ammontareComplessivo")).label;
        m_journal.begin(accepted.ownLabel, accepted.ownLines, totalOf(lines));
        journaled = true;
    } catch (const std::invalid_argument&) {
    }

    OrderedJson answer;
    std::exception_ptr failure;
    try {
        auto sending = ApiService::sendDC(m_portal, bucket, vatCodes, code, lotteryCode);
        answer = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool isAccepted = !failure && answer.is_object() && answer.contains("esito") && answer.at("esito") == true;
    if (!isAccepted) {
        if (journaled)
            m_journal.clear();
        if (failure)
            std::rethrow_exception(failure);
        co_return std::nullopt;
    }

    accepted.idtrx = JsonText::member(answer, "idtrx");
    accepted.stockToTake = unitsOf(lines);
    accepted.queueSerial = queueSerial;
    // Certified: out of the queue in memory at once, whatever the store
    // says next, so the walk never sends it again.
    if (queueSerial)
        m_queue.removeSerial(*queueSerial);
    storeAcceptance(accepted);
    if (queueSerial)
        m_cart.clearCart(); // sending the queue empties the cart being prepared
    else
        m_cart.removeUnits(lines);
    co_return accepted;
}

QCoro::Task<> CheckoutService::complete(Accepted accepted, bool announceAfterFetch)
{
    std::exception_ptr failure;
    bool recorded = false;
    try {
        auto fetching = ReceiptService::getScontrino(m_portal, accepted.idtrx);
        const OrderedJson document = co_await std::move(fetching);
        if (!document.is_object() || document.empty())
            throw AppError(QStringLiteral("Scontrino non trovato"));
        if (announceAfterFetch)
            message(kSent, false);
        const OrderedJson dc = document.value("documentoCommerciale", OrderedJson::object());
        const PaymentReading payment = readPayment(dc.value("vendita", OrderedJson::array()),
            dc.contains("ammontareComplessivo") ? dc.at("ammontareComplessivo") : OrderedJson());

        const QString lottery = m_ui ? m_ui->lotteryCode() : QString();
        detach(printDocument(document, lottery), QStringLiteral("Stampa dello scontrino"));
        accepted.printed = true;
        if (m_ui)
            m_ui->setLotteryCode(QString());

        storeSale(accepted, dc.value("elementiContabili", OrderedJson::array()), payment.label, false);
        recorded = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (recorded)
        co_return;
    if (m_ui)
        m_ui->setLotteryCode(QString());
    // Certified all the same: it counts in the takings, from the lines we sent.
    const QString ownLabel = accepted.ownLabel;
    try {
        storeSale(accepted, accepted.ownLines, ownLabel, !accepted.printed);
    } catch (const std::exception& e) {
        // Kept in memory and written again until it is recorded; never
        // dropped in silence.
        logErrorToFile(QStringLiteral("Registrazione dell'incasso non riuscita: ") + errorText(e), std::nullopt);
        const QString error = errorText(e);
        rememberUnrecorded(std::move(accepted));
        throw AppError(kNotRecorded.arg(error));
    }
    QString why;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        why = errorText(e);
    } catch (...) {
    }
    if (accepted.printed) {
        // Printed, and recorded at the second attempt: nothing is missing.
        logErrorToFile(
            QStringLiteral("Scontrino %1 registrato al secondo tentativo: %2").arg(accepted.idtrx, why), std::nullopt);
        co_return;
    }
    // Recorded: only the printout is missing, and it can be printed again.
    logErrorToFile(
        QStringLiteral("Scontrino %1 certificato ma non stampato: %2").arg(accepted.idtrx, why), std::nullopt);
    message(kUnprinted, false);
}

QCoro::Task<> CheckoutService::printDocument(OrderedJson document, QString lottery)
{
    const OrderedJson dc = document.value("documentoCommerciale", OrderedJson::object());
    const OrderedJson lines = dc.value("elementiContabili", OrderedJson::array());
    const OrderedJson vendita = dc.value("vendita", OrderedJson::array());

    PrintableReceipt receipt;
    receipt.numeroProgressivo
        = JsonText::member(document.value("datiTrasmissione", OrderedJson::object()), "numeroProgressivo");
    receipt.data = JsonText::member(dc, "dataOra");
    receipt.tipoOperazione = JsonText::member(dc, "resoAnnullo", QStringLiteral("Vendita"));
    receipt.ammontareComplessivo = JsonText::numberOrZero(JsonText::member(dc, "ammontareComplessivo"));
    const PaymentReading payment
        = readPayment(vendita, dc.contains("ammontareComplessivo") ? dc.at("ammontareComplessivo") : OrderedJson());
    auto printing = UniversalPrinterService::printAutomaticallyESC(
        lottery.isEmpty() ? std::nullopt : std::optional<QString>(lottery), lines, payment.label, receipt,
        payment.rounding, payment.amountPaid);
    co_await std::move(printing);
}

void CheckoutService::storeAcceptance(Accepted& accepted)
{
    Catalogue* catalogue = m_ui ? m_ui->catalogue() : nullptr;
    try {
        PreferenceStore::Transaction transaction(m_prefs);
        if (m_journal.current())
            m_journal.markAccepted(accepted.idtrx);
        if (catalogue) {
            // The catalogue takes the units off in memory before it writes.
            const auto units = std::exchange(accepted.stockToTake, {});
            catalogue->decrementStock(units);
        }
        if (accepted.queueSerial)
            m_queue.saveUnsentReceiptsToPrefs();
        transaction.commit();
        accepted.acceptanceStored = true;
    } catch (const std::exception& e) {
        // The portal has the sale: carry on, the ledger step writes these again.
        logErrorToFile(
            QStringLiteral("Vendita accettata, salvataggio locale non riuscito: ") + errorText(e), std::nullopt);
    }
}

void CheckoutService::storeSale(Accepted& accepted, const OrderedJson& lines, const QString& label, bool unprinted)
{
    Catalogue* catalogue = m_ui ? m_ui->catalogue() : nullptr;
    PreferenceStore::Transaction transaction(m_prefs);
    if (!accepted.acceptanceStored) {
        if (catalogue)
            catalogue->decrementStock(accepted.stockToTake); // empty: writes what memory holds
        if (accepted.queueSerial)
            m_queue.saveUnsentReceiptsToPrefs();
    }
    m_ledger.processElementiContabiliAndAddTransactions(lines, label);
    if (unprinted && !accepted.idtrx.isEmpty())
        m_prefs.setStringList(kReprintKey, toReprint() + QStringList{accepted.idtrx});
    m_journal.clear();
    transaction.commit();
    accepted.acceptanceStored = true;
    accepted.stockToTake.clear();
    if (unprinted)
        emit toReprintChanged();
}

void CheckoutService::rememberUnrecorded(Accepted accepted)
{
    m_unrecorded.append(std::move(accepted));
    m_retry.start();
    emit unrecordedChanged();
}

bool CheckoutService::recordUnrecorded()
{
    const int before = int(m_unrecorded.size());
    while (!m_unrecorded.isEmpty()) {
        Accepted& first = m_unrecorded.first();
        try {
            storeSale(first, first.ownLines, first.ownLabel, !first.printed);
        } catch (const std::exception& e) {
            logErrorToFile(
                QStringLiteral("Registrazione dell'incasso ancora non riuscita: ") + errorText(e), std::nullopt);
            break;
        }
        m_unrecorded.removeFirst();
    }
    if (m_unrecorded.isEmpty())
        m_retry.stop();
    if (m_unrecorded.size() != before)
        emit unrecordedChanged();
    return m_unrecorded.isEmpty();
}

bool CheckoutService::readyForSale()
{
    if (recordUnrecorded())
        return true;
    message(QStringLiteral("Prima di una nuova vendita va registrata quella già certificata: libera spazio sul disco"),
        true);
    return false;
}

QStringList CheckoutService::toReprint() const
{
    try {
        return m_prefs.getStringList(kReprintKey).value_or(QStringList());
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return {};
    }
}

QCoro::Task<> CheckoutService::reprint(QString idtrx)
{
    if (m_busy || !toReprint().contains(idtrx))
        co_return;
    FlowGuard guard(*this, false);
    setFlags(true, true, false);
    try {
        auto fetching = ReceiptService::getScontrino(m_portal, idtrx);
        const OrderedJson document = co_await std::move(fetching);
        if (!document.is_object() || document.empty())
            throw AppError(QStringLiteral("Scontrino non ancora disponibile sul portale"));
        auto printing = printDocument(document, QString());
        co_await std::move(printing);
        QStringList left = toReprint();
        left.removeAll(idtrx);
        m_prefs.setStringList(kReprintKey, left);
        emit toReprintChanged();
        message(QStringLiteral("Scontrino ristampato"), false);
    } catch (const std::exception& e) {
        message(QStringLiteral("Ristampa non riuscita: ") + errorText(e), true);
    }
}

QCoro::Task<> CheckoutService::rtRoute(QString kind, QString address)
{
    RtPrinterKind printer;
    quint16 port;
    if (kind == QLatin1String("edit")) {
        printer = RtPrinterKind::Edit;
        port = RtSettings::editPort();
    } else if (kind == QLatin1String("epson")) {
        printer = RtPrinterKind::Epson;
        port = RtSettings::epsonPort();
    } else {
        co_return;
    }
    // Failures end the route without a message on screen; they are logged.
    try {
        RtSettings::parseIp(address);
        const QList<CartItemModel> lines = m_cart.toCartItemList();
        const Bucket bucket = toBucket(lines);
        const VatCodes vatCodes = catalogueVatCodes();
        const double total = totalOf(lines);
        setFlags(true, true, false);
        CheckoutUi* ui = m_ui;
        const std::function<QCoro::Task<std::optional<QString>>()> choose = [this, ui, kind, total] {
            setFlags(true, false, false);
            return ui->chooseRtPayment(kind, total);
        };
        auto writing = RtLineWriter::writeSaleAsking(printer, address, port, bucket, vatCodes, choose);
        const std::optional<QString> answer = co_await std::move(writing);
        if (Catalogue* catalogue = m_ui->catalogue())
            catalogue->decrementStock(unitsOf(lines));
        if (!answer)
            co_return;
        const QString label = getReadablePaymentMethod(*answer);
        PreferenceStore::Transaction transaction(m_prefs);
        m_ledger.processBucketAndAddTransactions(bucket, label, vatCodes);
        transaction.commit();
        m_cart.removeUnits(lines);
        if (printer == RtPrinterKind::Edit)
            message(QStringLiteral("Scontrino inviato!"), false);
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Vendita sulla stampante RT non riuscita: ") + errorText(e), std::nullopt);
    }
}

void CheckoutService::storeUnsentReceipt(const QString& label)
{
    storeUnsentReceipt(label, m_cart.toCartItemList());
}

void CheckoutService::storeUnsentReceipt(const QString& label, const QList<CartItemModel>& lines)
{
    QHash<QString, QString> vatCodes;
    const VatCodes catalogueCodes = catalogueVatCodes();
    for (const auto& line : lines)
        if (const auto it = catalogueCodes.constFind(line.name); it != catalogueCodes.constEnd())
            vatCodes.insert(line.name, *it);
    UnsentReceipt receipt = UnsentReceipt::create(lines, label, vatCodes);

    printUnsentReceipt(receipt);
    auto& queue = m_queue;
    const quint64 serial = queue.append(std::move(receipt));
    try {
        queue.saveUnsentReceiptsToPrefs();
    } catch (...) {
        // Not kept: the sale stays in the cart instead.
        queue.removeSerial(serial);
        throw;
    }
    message(QStringLiteral("Scontrino salvato localmente"), false);
}

QCoro::Task<> CheckoutService::saveCart()
{
    if (m_busy || !m_ui || m_cart.bucket().isEmpty())
        co_return;
    FlowGuard guard(*this, false);
    const QList<CartItemModel> lines = m_cart.toCartItemList();
    const std::optional<QString> code = co_await m_ui->choosePayment();
    if (code) {
        try {
            storeUnsentReceipt(descrizioneTipoPagamento(*code), lines);
            m_cart.removeUnits(lines);
        } catch (const std::exception& e) {
            message(errorText(e), true);
        }
    }
    m_ui->focusBarcode();
}

void CheckoutService::printUnsentReceipt(const UnsentReceipt& receipt)
{
    detach(UniversalPrinterService::printAutomaticallyResoconto(receipt.paymentMethod,
               PrintableUnsentReceipt{receipt.id, receipt.timestamp, toBucket(receipt.cartItems)}),
        QStringLiteral("Stampa del documento provvisorio"));
}

void CheckoutService::restoreReceiptToCart(const UnsentReceipt& receipt)
{
    for (const auto& line : receipt.cartItems)
        for (const double price : line.prices)
            m_cart.addItem(line.name, price);
}

QCoro::Task<> CheckoutService::sendAllReceipts()
{
    if (m_busy || !readyForSale())
        co_return;
    FlowGuard guard(*this, true);
    setFlags(true, true, true);
    auto& queue = m_queue;
    int index = 0;
    while (index < queue.size()) {
        const quint64 serial = queue.serialAt(index);
        const UnsentReceipt receipt = queue.receipts().at(index);

        const QList<CartItemModel> lines = receipt.linesToSend();
        const VatCodes vatCodes = receipt.vatCodesToSend(catalogueVatCodes());

        std::optional<Accepted> accepted;
        QString failure;
        const QString code = paymentCodeForLabel(receipt.paymentMethod);
        const QString lottery = m_ui ? m_ui->lotteryCode() : QString();
        const std::optional<quint64> entry = serial;
        try {
            auto posting = post(lines, vatCodes, code, lottery, entry);
            accepted = co_await std::move(posting);
            if (!accepted)
                throw AppError(QStringLiteral("Errore durante l'invio. "));
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!failure.isEmpty()) {
            message(QStringLiteral("Errore! ") + failure, true);
            ++index;
        } else {
            // Already out of the queue: it is never certified twice.
            emit receiptSent();
            try {
                auto completing = complete(*accepted, true);
                co_await std::move(completing);
            } catch (const std::exception& e) {
                message(QStringLiteral("Errore! ") + errorText(e), true);
            }
        }
        if (index < queue.size())
            co_await QCoro::sleepFor(150ms);
    }
    try {
        queue.saveUnsentReceiptsToPrefs();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}
