#include "receipt_service.h"

#include "auth_service.h"

#include "portal_operation.h"

namespace
{
template <typename T> QCoro::Task<T> receiptOperation(PortalClient& portal, std::function<QCoro::Task<T>()> operation)
{
    return portalOperation<T>(portal, &AuthService::authenticate, std::move(operation));
}
} // namespace

QCoro::Task<OrderedJson> ReceiptService::sendDC(
    PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    return receiptOperation<OrderedJson>(
        portal, [=, &portal] { return AuthService::sendDC(portal, bucket, vatCodes, paymentCode, lotteryCode); });
}

QCoro::Task<OrderedJson> ReceiptService::annullaDC(PortalClient& portal, OrderedJson document)
{
    return receiptOperation<OrderedJson>(portal, [=, &portal] { return AuthService::annullaDC(portal, document); });
}

QCoro::Task<OrderedJson> ReceiptService::searchReceipts(PortalClient& portal, QString from, QString to)
{
    return receiptOperation<OrderedJson>(
        portal, [=, &portal] { return AuthService::fetchScontrini(portal, from, to); });
}

QCoro::Task<OrderedJson> ReceiptService::searchByNumber(PortalClient& portal, QString number)
{
    return receiptOperation<OrderedJson>(portal, [=, &portal] { return AuthService::fetchScontrino(portal, number); });
}

QCoro::Task<OrderedJson> ReceiptService::getScontrino(PortalClient& portal, QString idtrx)
{
    return receiptOperation<OrderedJson>(portal, [=, &portal] { return AuthService::getScontrino(portal, idtrx); });
}

QCoro::Task<QString> ReceiptService::getPage(PortalClient& portal)
{
    return receiptOperation<QString>(portal, [&portal] { return AuthService::getPage(portal); });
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
