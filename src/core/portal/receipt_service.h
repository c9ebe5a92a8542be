#pragma once

#include "json_payload.h"

#include <QCoroTask>

// The portal operations as the screens call them. Each one waits its turn in
// the PortalQueue, logs in afresh, runs the AuthService operation, and
// rewraps any failure once more ("Exception: " in front).
class ReceiptService
{
public:
    static QCoro::Task<OrderedJson> sendDC(
        CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> annullaDC(OrderedJson document);
    static QCoro::Task<OrderedJson> searchReceipts(QString from, QString to);
    static QCoro::Task<OrderedJson> searchByNumber(QString number);
    static QCoro::Task<OrderedJson> getScontrino(QString idtrx);
    static QCoro::Task<QString> getPage();
};

// The outermost layer used by the sale screens and the search by number.
class ApiService
{
public:
    static QCoro::Task<OrderedJson> sendDC(
        CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> searchByNumber(QString number);
};
