#include "sale_counter.h"
#include "shell/app_log.h"

#include "app_context.h"
#include "clients/clienti_view_model.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "home/home_view_model.h"
#include "invoices/client_list_model.h"
#include "invoices/client_store.h"
#include "rt/rt_settings.h"
#include "sales/payment_reading.h"
#include "sales/sale_context.h"
#include "storage/error_log.h"

#include <QCoroSignal>
#include <QQmlEngine>
#include <QtQml/qqml.h>

SaleCounter::SaleCounter(SaleContext* context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_clientModel(new ClientListModel(&clientMatches, this))
{
    connect(m_clientModel, &ClientListModel::unreadable, this,
        [this](const QString& error) { emit message(QStringLiteral("Clienti non leggibili: ") + error, true); });
    if (!context)
        return;
    auto& service = context->checkout();
    service.setUi(this);
    context->invoices().setUi(this);
    connect(&service, &CheckoutService::busyChanged, this, &SaleCounter::busyChanged);
    m_unsentModel.setQueue(&context->unsentQueue());
    connect(&context->unsentQueue(), &UnsentQueue::changed, this, &SaleCounter::unsentChanged);
    connect(&service, &CheckoutService::unrecordedChanged, this, &SaleCounter::unrecordedChanged);
    connect(&service, &CheckoutService::toReprintChanged, this, &SaleCounter::toReprintChanged);
    connect(&service, &CheckoutService::rtSaleToVerifyChanged, this, &SaleCounter::rtSaleToVerifyChanged);
    connect(context, &SaleContext::noticeChanged, this, &SaleCounter::noticeChanged);
    connect(&context->rtSettings(), &RtSettings::changed, this, &SaleCounter::useRTChanged);
    connect(&service, &CheckoutService::salePaid, this, &SaleCounter::announcePaid);
    connect(&context->cashDrawer(), &CashDrawer::changed, this, &SaleCounter::cashDrawerChanged);
}

void SaleCounter::announcePaid(double total, const QString& code)
{
    // "PC" is the portal's cash, "1T" the RT printer's; only the portal's
    // document rounds cash to 0.05, and the dialogs showed the change so.
    const bool portalCash = code == QLatin1String("PC");
    const bool cash = portalCash || code.compare(QLatin1String("1T"), Qt::CaseInsensitive) == 0;
    const double paid = portalCash ? ::cashDue(total) : total;
    const std::optional<double> received = std::exchange(m_cashReceived, std::nullopt);
    double change = 0.0;
    if (cash && received)
        change = portalCash ? double(changeCents(total, *received)) / 100.0 : *received - total;
    emit salePaid(paid, cash, change, cash && received.has_value());
}

void SaleCounter::noteCashReceived(double euros)
{
    m_cashReceived = euros;
}

SaleCounter::~SaleCounter()
{
    if (m_context && m_context->checkout().ui() == this)
        m_context->checkout().setUi(nullptr);
    if (m_context && m_context->invoices().ui() == this)
        m_context->invoices().setUi(nullptr);
}

SaleCounter* SaleCounter::create(QQmlEngine* engine, QJSEngine*)
{
    SaleContext* context = SaleContext::of(engine);
    if (!context)
        qCWarning(lcApp, "SaleCounter: nessun contesto di vendita per questo motore QML");
    return new SaleCounter(context); // owned by the engine
}

SaleCounter* SaleCounter::of(QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    return engine->singletonInstance<SaleCounter*>(qmlTypeId("Lirenza", 1, 0, "SaleCounter"));
}

SaleContext* SaleCounter::context() const
{
    return m_context;
}

QObject* SaleCounter::cartObject() const
{
    return m_context ? &m_context->cart() : nullptr;
}

bool SaleCounter::useRT() const
{
    return m_context && m_context->rtSettings().useRt();
}

bool SaleCounter::cashDrawer() const
{
    return m_context && m_context->cashDrawer().enabled();
}

void SaleCounter::openCashDrawer()
{
    detach(runOpenCashDrawer(QPointer<SaleCounter>(this), m_context), QStringLiteral("Apertura del cassetto"));
}

QCoro::Task<> SaleCounter::runOpenCashDrawer(QPointer<SaleCounter> self, QPointer<SaleContext> context)
{
    if (!context)
        co_return;
    QString failure;
    const OperatorSession::Who who = context->app().operators().now();
    try {
        qCInfo(lcApp, "Apertura del cassetto dal pulsante \"Apri cassetto\"");
        auto opening = context->cashDrawer().open(context->app().printing());
        co_await std::move(opening);
        if (context)
            context->app().operators().record(OperationLog::drawerKey(), QStringLiteral("Apri cassetto"), who);
    } catch (const std::exception& e) {
        failure = errorText(e);
        logErrorToFile(QStringLiteral("Apertura del cassetto non riuscita: ") + failure, std::nullopt);
    }
    if (self && !failure.isEmpty())
        emit self->message(QStringLiteral("Cassetto non aperto: ") + failure, true);
}

bool SaleCounter::busy() const
{
    return m_context && m_context->checkout().busy();
}
bool SaleCounter::sending() const
{
    return m_context && m_context->checkout().sending();
}
bool SaleCounter::sendingAll() const
{
    return m_context && m_context->checkout().sendingAll();
}

int SaleCounter::unsentCount() const
{
    return m_context ? m_context->unsentQueue().size() : 0;
}

int SaleCounter::unrecordedCount() const
{
    return m_context ? m_context->checkout().unrecordedCount() : 0;
}

QStringList SaleCounter::toReprint() const
{
    return m_context ? m_context->checkout().toReprint() : QStringList();
}

QString SaleCounter::notice() const
{
    return m_context ? m_context->notice() : QString();
}

void SaleCounter::clearNotice()
{
    if (m_context)
        m_context->clearNotice();
}

void SaleCounter::reprint(const QString& idtrx)
{
    if (m_context)
        detach(m_context->checkout().reprint(idtrx), QStringLiteral("Ristampa"));
}

QString SaleCounter::rtSaleToVerify() const
{
    return m_context ? m_context->checkout().rtSaleToVerify() : QString();
}

void SaleCounter::answerRtSaleToVerify(bool printed)
{
    if (m_context)
        m_context->checkout().answerRtSaleToVerify(printed);
}

void SaleCounter::attachHome(HomeViewModel* home)
{
    m_home = home;
}

HomeViewModel* SaleCounter::home() const
{
    return m_home;
}

namespace
{
SaleScreen screenOf(bool narrow)
{
    return narrow ? SaleScreen::Narrow : SaleScreen::Wide;
}
} // namespace

void SaleCounter::checkout(bool isInvoice, bool narrow)
{
    if (m_context)
        detach(m_context->checkout().checkout(isInvoice, screenOf(narrow)), QStringLiteral("Checkout"));
}

void SaleCounter::saveToQueue()
{
    if (m_context)
        detach(m_context->checkout().saveCart(), QStringLiteral("Salva"));
}

void SaleCounter::sendAllReceipts()
{
    if (m_context)
        detach(m_context->checkout().sendAllReceipts(), QStringLiteral("Invia tutti"));
}

void SaleCounter::restoreReceipt(int index)
{
    if (!m_context)
        return;
    auto& queue = m_context->unsentQueue();
    // While the queue is being sent an entry may be on its way to the portal.
    if (sendingAll() || index < 0 || index >= queue.size())
        return;
    const UnsentReceipt receipt = queue.receipts().at(index);
    // The portal may hold it: in the cart it could be certified a second time.
    if (receipt.postedAt)
        return;
    m_context->checkout().restoreReceiptToCart(receipt);
    queue.removeSerial(queue.serialAt(index));
    try {
        queue.saveUnsentReceiptsToPrefs();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    emit restored();
    emit focusBarcodeRequested();
}

void SaleCounter::setUnsentPaymentMethod(int index, const QString& label)
{
    if (!m_context)
        return;
    auto& queue = m_context->unsentQueue();
    if (index < 0 || index >= queue.size() || queue.receipts().at(index).paymentMethod == label)
        return;
    queue.setPaymentMethod(index, label);
    try {
        queue.saveUnsentReceiptsToPrefs();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}

void SaleCounter::printUnsent(int index)
{
    if (!m_context)
        return;
    const auto& queue = m_context->unsentQueue();
    if (index < 0 || index >= queue.size())
        return;
    m_context->checkout().printUnsentReceipt(queue.receipts().at(index));
}

void SaleCounter::refresh()
{
    // The queue in memory is always the stored one; reloading it while a
    // flow works on it would lose track of the entry being sent. Called from
    // QML: no exception may unwind through the engine's frames (it leaves
    // its binding guards dangling and the engine crashes when it is
    // destroyed).
    if (m_context && !busy()) {
        try {
            m_context->unsentQueue().loadUnsentReceiptsFromPrefs();
        } catch (const std::exception& e) {
            logErrorToFile(errorText(e), std::nullopt);
        }
    }
}

void SaleCounter::answerPayment(const QString& code)
{
    if (!m_awaiting || m_answer)
        return;
    m_answer = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    emit answered();
}

double SaleCounter::changeFor(double received) const
{
    const double total = m_context ? m_context->cart().totalPrice() : 0.0;
    return double(changeCents(total, received)) / 100.0;
}

double SaleCounter::cashDue() const
{
    return ::cashDue(m_context ? m_context->cart().totalPrice() : 0.0);
}

void SaleCounter::answerRtPayment(const QString& answer)
{
    answerPayment(answer);
}

QCoro::Task<std::optional<QString>> SaleCounter::awaitAnswer()
{
    // The answer may come while the request signal is still being handled.
    if (!m_answer)
        co_await qCoro(this, &SaleCounter::answered);
    m_awaiting = false;
    const std::optional<QString> answer = *m_answer;
    m_answer.reset();
    co_return answer;
}

QCoro::Task<std::optional<QString>> SaleCounter::choosePayment()
{
    m_answer.reset();
    m_cashReceived.reset();
    m_awaiting = true;
    emit paymentRequested();
    co_return co_await awaitAnswer();
}

QCoro::Task<std::optional<QString>> SaleCounter::chooseRtPayment(QString kind, double cartTotal)
{
    m_answer.reset();
    m_cashReceived.reset();
    m_awaiting = true;
    emit rtPaymentRequested(kind, cartTotal);
    co_return co_await awaitAnswer();
}

void SaleCounter::showMessage(const QString& text, bool error)
{
    emit message(text, error);
}

void SaleCounter::showPrintFailure(const QString& text, const QString& idtrx)
{
    emit printFailed(text, idtrx);
}

void SaleCounter::focusBarcode()
{
    emit focusBarcodeRequested();
}

QObject* SaleCounter::clientModel() const
{
    return m_clientModel;
}

void SaleCounter::answerClient(int index)
{
    if (!m_awaiting || m_answer)
        return; // answered already
    // Copied as the picker shows it now: the offered records are read where
    // they are, and may change once the picker is closed.
    const Client* client = m_clientModel->clientAtSource(index);
    m_picked = client ? std::optional<Client>(*client) : std::nullopt;
    answerPayment(client ? QStringLiteral("picked") : QString());
}

void SaleCounter::answerNewClient()
{
    if (!m_awaiting || m_answer)
        return;
    m_picked = std::exchange(m_added, std::nullopt);
    answerPayment(m_picked ? QStringLiteral("picked") : QString());
}

QStringList SaleCounter::clientFieldNames() const
{
    return ClientiViewModel::fieldNames();
}

bool SaleCounter::addPickerClient(const QVariantMap& form)
{
    const Client client = ClientiViewModel::fromForm(form);
    try {
        if (m_offer.box)
            ClientStore(*m_offer.box).add(client);
        else
            m_offer.clients.append(client);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        emit message(QStringLiteral("Cliente non salvato: ") + errorText(e), true);
        return false;
    }
    m_added = client;
    return true;
}

void SaleCounter::answerConfirm(bool confirmed)
{
    answerPayment(confirmed ? QStringLiteral("confirm") : QString());
}

void SaleCounter::answerInvoiceSent()
{
    answerPayment(QStringLiteral("ok"));
}

QCoro::Task<std::optional<QString>> SaleCounter::ask(void (SaleCounter::*request)())
{
    m_answer.reset();
    m_awaiting = true;
    emit(this->*request)();
    co_return co_await awaitAnswer();
}

QCoro::Task<std::optional<Client>> SaleCounter::selectClient(ClientOffer offer)
{
    m_offer = std::move(offer);
    m_picked.reset();
    m_added.reset();
    if (m_offer.box)
        m_clientModel->setBox(m_offer.box);
    else
        m_clientModel->setClients(m_offer.clients);
    auto asking = ask(&SaleCounter::clientPickerRequested);
    co_await std::move(asking);
    // Let go at once: a large registry's rows go with the picker.
    m_clientModel->clear();
    m_offer = {};
    m_added.reset();
    co_return std::exchange(m_picked, std::nullopt);
}

QCoro::Task<bool> SaleCounter::confirmClient(Client client)
{
    m_answer.reset();
    m_awaiting = true;
    emit clientConfirmRequested(QStringLiteral("Confirm ") + client.name,
        QStringLiteral("Email: ") + client.email + QLatin1Char('\n') + QStringLiteral("Phone: ") + client.phone);
    const std::optional<QString> answer = co_await awaitAnswer();
    co_return answer.has_value();
}

QCoro::Task<bool> SaleCounter::confirmDespiteUnverified(QString title, QString text)
{
    // The confirmation dialog of the client, with this question.
    m_answer.reset();
    m_awaiting = true;
    emit clientConfirmRequested(title, text);
    const std::optional<QString> answer = co_await awaitAnswer();
    co_return answer.has_value();
}

QCoro::Task<> SaleCounter::showInvoiceSent()
{
    auto asking = ask(&SaleCounter::invoiceSentRequested);
    co_await std::move(asking);
}

void SaleCounter::showInvoiceMessage(const QString& text, bool error)
{
    emit message(text, error);
}
