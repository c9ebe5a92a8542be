#pragma once

#include "json_payload.h"
#include "session_manager.h"

#include <QCoroTask>

// The login and the portal operations on the current session. Each
// operation runs its request object on the session of the slot, closes the
// session and decodes the answer as JSON. Failures pass through unchanged
// and leave the session open (the next login drops it).
class AuthService
{
public:
    // The process-wide session slot; filled with a fresh session on first use.
    static SessionManager& sessionManager();

    // The six login steps, with step 5 on the commercial-document service or
    // on the invoice service.
    static QCoro::Task<> authenticate();
    static QCoro::Task<> authenticateFatture();

    static QCoro::Task<OrderedJson> sendDC(
        CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode);
    static QCoro::Task<OrderedJson> annullaDC(OrderedJson document);
    static QCoro::Task<OrderedJson> fetchScontrini(QString from, QString to);
    static QCoro::Task<OrderedJson> fetchScontrino(QString number);
    static QCoro::Task<OrderedJson> getScontrino(QString idtrx);
    static QCoro::Task<QString> getPage();

private:
    static QCoro::Task<> login(bool invoices);
};

// Decodes an answer text as JSON; a body that is not JSON fails with the
// JSON reader's error.
OrderedJson decodeAnswer(const QString& text);
