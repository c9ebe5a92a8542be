#include "receipt_service.h"

#include "auth_service.h"
#include "common/app_error.h"
#include "portal_queue.h"

#include <functional>

namespace
{
// One portal operation: its turn in the queue, a fresh login, the
// AuthService operation; any failure rewrapped once more.
template <typename T> QCoro::Task<T> portalOperation(std::function<QCoro::Task<T>()> operation)
{
    auto turn = co_await PortalQueue::acquire();
    try {
        co_await AuthService::authenticate();
        co_return co_await operation();
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
} // namespace

QCoro::Task<OrderedJson> ReceiptService::sendDC(
    CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    return portalOperation<OrderedJson>(
        [=] { return AuthService::sendDC(bucket, vatCodes, paymentCode, lotteryCode); });
}

QCoro::Task<OrderedJson> ReceiptService::annullaDC(OrderedJson document)
{
    return portalOperation<OrderedJson>([=] { return AuthService::annullaDC(document); });
}

QCoro::Task<OrderedJson> ReceiptService::searchReceipts(QString from, QString to)
{
    return portalOperation<OrderedJson>([=] { return AuthService::fetchScontrini(from, to); });
}

QCoro::Task<OrderedJson> ReceiptService::searchByNumber(QString number)
{
    return portalOperation<OrderedJson>([=] { return AuthService::fetchScontrino(number); });
}

QCoro::Task<OrderedJson> ReceiptService::getScontrino(QString idtrx)
{
    return portalOperation<OrderedJson>([=] { return AuthService::getScontrino(idtrx); });
}

QCoro::Task<QString> ReceiptService::getPage()
{
    return portalOperation<QString>([] { return AuthService::getPage(); });
}

QCoro::Task<OrderedJson> ApiService::sendDC(
    CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    // A failure while the operation is being started is rewrapped; a failure
    // of the running operation passes through as it is.
    std::optional<QCoro::Task<OrderedJson>> running;
    try {
        running.emplace(ReceiptService::sendDC(
            std::move(bucket), std::move(vatCodes), std::move(paymentCode), std::move(lotteryCode)));
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
    co_return co_await std::move(*running);
}

QCoro::Task<OrderedJson> ApiService::searchByNumber(QString number)
{
    return ReceiptService::searchByNumber(std::move(number));
}
