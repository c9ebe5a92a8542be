#include "receipt_service.h"

#include "auth_service.h"
#include "common/app_error.h"

#include <functional>

namespace
{
// One portal operation: its turn in the queue, a fresh login, the
// AuthService operation; any failure rewrapped once more.
template <typename T> QCoro::Task<T> portalOperation(PortalClient& portal, std::function<QCoro::Task<T>()> operation)
{
    auto turn = co_await portal.queue().acquire();
    try {
        co_await AuthService::authenticate(portal);
        co_return co_await operation();
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
} // namespace

QCoro::Task<OrderedJson> ReceiptService::sendDC(
    PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    return portalOperation<OrderedJson>(
        portal, [=, &portal] { return AuthService::sendDC(portal, bucket, vatCodes, paymentCode, lotteryCode); });
}

QCoro::Task<OrderedJson> ReceiptService::annullaDC(PortalClient& portal, OrderedJson document)
{
    return portalOperation<OrderedJson>(portal, [=, &portal] { return AuthService::annullaDC(portal, document); });
}

QCoro::Task<OrderedJson> ReceiptService::searchReceipts(PortalClient& portal, QString from, QString to)
{
    return portalOperation<OrderedJson>(portal, [=, &portal] { return AuthService::fetchScontrini(portal, from, to); });
}

QCoro::Task<OrderedJson> ReceiptService::searchByNumber(PortalClient& portal, QString number)
{
    return portalOperation<OrderedJson>(portal, [=, &portal] { return AuthService::fetchScontrino(portal, number); });
}

QCoro::Task<OrderedJson> ReceiptService::getScontrino(PortalClient& portal, QString idtrx)
{
    return portalOperation<OrderedJson>(portal, [=, &portal] { return AuthService::getScontrino(portal, idtrx); });
}

QCoro::Task<QString> ReceiptService::getPage(PortalClient& portal)
{
    return portalOperation<QString>(portal, [&portal] { return AuthService::getPage(portal); });
}

QCoro::Task<OrderedJson> ApiService::sendDC(
    PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    // A failure while the operation is being started is rewrapped; a failure
    // of the running operation passes through as it is.
    std::optional<QCoro::Task<OrderedJson>> running;
    try {
        running.emplace(ReceiptService::sendDC(
            portal, std::move(bucket), std::move(vatCodes), std::move(paymentCode), std::move(lotteryCode)));
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
    co_return co_await std::move(*running);
}

QCoro::Task<OrderedJson> ApiService::searchByNumber(PortalClient& portal, QString number)
{
    return ReceiptService::searchByNumber(portal, std::move(number));
}
