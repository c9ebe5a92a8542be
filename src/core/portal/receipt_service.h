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

    // Invoice archive (invoice login) and monitoring (receipt login), in
    // invoice_queries.cpp. getFattura gives the file's bytes as received.
    static QCoro::Task<OrderedJson> searchFatture(PortalClient& portal, QString from, QString to);
    static QCoro::Task<OrderedJson> searchFattureInviate(PortalClient& portal, QString from, QString to);
    static QCoro::Task<QByteArray> getFattura(PortalClient& portal, QString id);
    static QCoro::Task<QString> getFattureTrasmesse(PortalClient& portal);
};

// The outermost layer used by the sale screens and the search by number.
class ApiService
{
public:
    static QCoro::Task<OrderedJson> sendDC(
        PortalClient& portal, CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> searchByNumber(PortalClient& portal, QString number);

    // The transmitted-invoice monitoring, failures rewrapped once more.
    static QCoro::Task<QString> getFattureTrasmesse(PortalClient& portal);
};
