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
    m_awaiting = true;
    emit paymentRequested();
    co_return co_await awaitAnswer();
}

QCoro::Task<std::optional<QString>> SaleCounter::chooseRtPayment(QString kind, double cartTotal)
{
    m_answer.reset();
    m_awaiting = true;
    emit rtPaymentRequested(kind, cartTotal);
    co_return co_await awaitAnswer();
}

void SaleCounter::showMessage(const QString& text, bool error)
{
    emit message(text, error);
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
    answerPayment(index >= 0 && index < m_pickerClients.size() ? QString::number(index) : QString());
}

QStringList SaleCounter::clientFieldNames() const
{
    return ClientiViewModel::fieldNames();
}

int SaleCounter::addPickerClient(const QVariantMap& form)
{
    const Client client = ClientiViewModel::fromForm(form);
    try {
        if (!m_context)
            throw AppError(QStringLiteral("SaleCounter: nessun contesto di vendita"));
        m_context->app().clients().add(client);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        emit message(QStringLiteral("Cliente non salvato: ") + errorText(e), true);
        return -1;
    }
    m_pickerClients.append(client);
    return int(m_pickerClients.size()) - 1;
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

QCoro::Task<std::optional<Client>> SaleCounter::selectClient(QList<Client> clients)
{
    m_pickerClients = clients;
    m_clientModel->setClients(clients);
    auto asking = ask(&SaleCounter::clientPickerRequested);
    const std::optional<QString> answer = co_await std::move(asking);
    const int index = answer ? answer->toInt() : -1;
    // The offer as it was answered, with any client added from the picker.
    const QList<Client> offered = std::exchange(m_pickerClients, {});
    m_clientModel->clear();
    if (index < 0 || index >= offered.size())
        co_return std::nullopt;
    co_return offered.at(index);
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
