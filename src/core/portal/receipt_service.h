#pragma once

#include "json_payload.h"

#include <QCoroTask>

class PortalClient;

// The portal operations as the screens call them. Each one waits its turn in
// the client's queue, logs in afresh, runs the AuthService operation, and
// rewraps any failure once more ("Exception: " in front). The client must
// outlive the operation.
class ReceiptService
{
public:
    static QCoro::Task<OrderedJson> sendDC(
        PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> annullaDC(PortalClient& portal, OrderedJson document);
    static QCoro::Task<OrderedJson> searchReceipts(PortalClient& portal, QString from, QString to);
    static QCoro::Task<OrderedJson> searchByNumber(PortalClient& portal, QString number);
    static QCoro::Task<OrderedJson> getScontrino(PortalClient& portal, QString idtrx);
    static QCoro::Task<QString> getPage(PortalClient& portal);
};

// The outermost layer used by the sale screens and the search by number.
class ApiService
{
public:
    static QCoro::Task<OrderedJson> sendDC(
        PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> searchByNumber(PortalClient& portal, QString number);
};
