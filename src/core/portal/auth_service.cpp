#include "auth_service.h"

#include "document_requests.h"
#include "login_steps.h"
#include "receipt_requests.h"

namespace
{
std::unique_ptr<SessionManager>& slot()
{
    static std::unique_ptr<SessionManager> session;
    return session;
}
} // namespace

OrderedJson decodeAnswer(const QString& text)
{
    return OrderedJson::parse(text.toStdString());
}

SessionManager& AuthService::sessionManager()
{
    auto& session = slot();
    if (!session)
        session = std::make_unique<SessionManager>();
    return *session;
}

QCoro::Task<> AuthService::authenticate()
{
    return login(false);
}

QCoro::Task<> AuthService::authenticateFatture()
{
    return login(true);
}

QCoro::Task<> AuthService::login(bool invoices)
{
    // Step 0: a fresh session replaces (and releases) the previous one.
    slot() = std::make_unique<SessionManager>();
    SessionManager& session = sessionManager();
    session.addCookie(QStringLiteral("LFR_SESSION_STATE_20159"), SessionManager::timestamp());
    session.addCookie(QStringLiteral("LFR_SESSION_STATE_10811916"), SessionManager::timestamp());

    for (const LoginStepId step : loginSequence(invoices))
        co_await performLoginStep(step, sessionManager());
}

namespace
{
// The operation pattern: the request's text, then the session is closed. A
// failure leaves the session open for the next login to drop.
QCoro::Task<QString> thenClose(SessionManager& session, QCoro::Task<QString> request)
{
    QString text = co_await std::move(request);
    session.close();
    co_return text;
}
} // namespace

QCoro::Task<OrderedJson> AuthService::sendDC(
    CartBucket bucket, VatCodes vatCodes, QString paymentCode, QString lotteryCode)
{
    SessionManager& session = sessionManager();
    co_return decodeAnswer(
        co_await thenClose(session, PostRequestDC(session).performRequest(bucket, vatCodes, paymentCode, lotteryCode)));
}

QCoro::Task<OrderedJson> AuthService::annullaDC(OrderedJson document)
{
    SessionManager& session = sessionManager();
    co_return decodeAnswer(co_await thenClose(session, PostRequestAnnullaDC(session).performRequest(document)));
}

QCoro::Task<OrderedJson> AuthService::fetchScontrini(QString from, QString to)
{
    SessionManager& session = sessionManager();
    co_return decodeAnswer(co_await thenClose(session, GetRequestScontrini(session).performRequest(from, to)));
}

QCoro::Task<OrderedJson> AuthService::fetchScontrino(QString number)
{
    SessionManager& session = sessionManager();
    co_return decodeAnswer(co_await thenClose(session, GetRequestScontrino(session).performRequest(number)));
}

QCoro::Task<OrderedJson> AuthService::getScontrino(QString idtrx)
{
    SessionManager& session = sessionManager();
    co_return decodeAnswer(co_await thenClose(session, GetRequestInfoScontrino(session).performRequest(idtrx)));
}

QCoro::Task<QString> AuthService::getPage()
{
    SessionManager& session = sessionManager();
    co_return co_await thenClose(session, GetRequestPage(session).performRequest());
}
