#include "sale_counter.h"

#include "common/app_error.h"
#include "common/detach.h"
#include "home/home_view_model.h"
#include "sales/checkout_service.h"
#include "sales/unsent_queue.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QCoroSignal>
#include <QQmlEngine>

SaleCounter::SaleCounter()
{
    auto& service = CheckoutService::instance();
    service.setUi(this);
    connect(&service, &CheckoutService::busyChanged, this, &SaleCounter::busyChanged);
    connect(&UnsentQueue::instance(), &UnsentQueue::changed, this, &SaleCounter::unsentChanged);
}

SaleCounter* SaleCounter::instance()
{
    static SaleCounter* counter = new SaleCounter; // lives as long as the process
    return counter;
}

SaleCounter* SaleCounter::create(QQmlEngine*, QJSEngine*)
{
    SaleCounter* counter = instance();
    QQmlEngine::setObjectOwnership(counter, QQmlEngine::CppOwnership);
    return counter;
}

bool SaleCounter::busy() const
{
    return CheckoutService::instance().busy();
}
bool SaleCounter::sending() const
{
    return CheckoutService::instance().sending();
}
bool SaleCounter::sendingAll() const
{
    return CheckoutService::instance().sendingAll();
}

QVariantList SaleCounter::unsentReceipts() const
{
    QVariantList rows;
    for (const auto& r : UnsentQueue::instance().receipts()) {
        rows.append(QVariantMap{
            {QStringLiteral("total"), QString::number(r.total(), 'f', 2)},
            {QStringLiteral("timestamp"), r.displayTimestamp()},
            {QStringLiteral("paymentMethod"), r.paymentMethod},
        });
    }
    return rows;
}

int SaleCounter::unsentCount() const
{
    return UnsentQueue::instance().size();
}

void SaleCounter::attachHome(HomeViewModel* home)
{
    m_home = home;
}

void SaleCounter::checkout(bool isInvoice)
{
    detach(CheckoutService::instance().checkout(isInvoice), QStringLiteral("Checkout"));
}

void SaleCounter::saveToQueue()
{
    detach(CheckoutService::instance().saveCart(), QStringLiteral("Salva"));
}

void SaleCounter::sendAllReceipts()
{
    detach(CheckoutService::instance().sendAllReceipts(), QStringLiteral("Invia tutti"));
}

void SaleCounter::restoreReceipt(int index)
{
    auto& queue = UnsentQueue::instance();
    // While the queue is being sent an entry may be on its way to the portal.
    if (sendingAll() || index < 0 || index >= queue.size())
        return;
    const UnsentReceipt receipt = queue.receipts().at(index);
    CheckoutService::restoreReceiptToCart(receipt);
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
    auto& queue = UnsentQueue::instance();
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
    const auto& queue = UnsentQueue::instance();
    if (index < 0 || index >= queue.size())
        return;
    CheckoutService::printUnsentReceipt(queue.receipts().at(index));
}

void SaleCounter::refresh()
{
    try {
        const bool useRT = PreferenceStore::instance().getBool(QStringLiteral("usaRT")).value_or(false);
        if (useRT != m_useRT) {
            m_useRT = useRT;
            emit useRTChanged();
        }
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    // The queue in memory is always the stored one; reloading it while a
    // flow works on it would lose track of the entry being sent.
    if (!busy())
        UnsentQueue::instance().loadUnsentReceiptsFromPrefs();
}

void SaleCounter::answerPayment(const QString& code)
{
    if (!m_awaiting || m_answer)
        return;
    m_answer = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    emit answered();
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

QString SaleCounter::lotteryCode() const
{
    return m_home ? m_home->lotteryCode() : QString();
}

void SaleCounter::setLotteryCode(const QString& code)
{
    if (m_home)
        m_home->setCodiceLotteria(code);
}

Catalogue* SaleCounter::catalogue() const
{
    return m_home ? m_home->catalogue() : nullptr;
}
