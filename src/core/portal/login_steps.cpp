#include "login_steps.h"

#include "common/app_error.h"
#include "portal_log.h"
#include "portal_tokens.h"
#include "storage/secure_store.h"

#include <QRegularExpression>

namespace
{
void swallowed(const char* step, const std::exception& e)
{
    // Failure texts of the login never carry secrets: network texts have their
    // addresses scrubbed and our own messages hold none.
    qCWarning(lcPortal).noquote() << step << "failed, the login goes on:" << errorText(e);
}

QString url(const char* path)
{
    return QString::fromLatin1(path);
}
} // namespace

bool extractpAuth(const QString& body, PortalTokens& tokens)
{
    static const QRegularExpression pattern(QStringLiteral("Liferay.authToken = '(.*?)';"));
    const auto match = pattern.match(body);
    if (!match.hasMatch())
        return false;
    tokens.pAuth = match.captured(1);
    return true;
}

QCoro::Task<PortalAnswer> RedirectChain::sendPostRequest(QUrl url, FormFields fields, int redirectCount)
{
    if (redirectCount > 4)
        throw AppError(QStringLiteral("Too many redirects"));
    PortalAnswer answer = co_await m_session.postRequest(url, fields);
    if (m_scan)
        extractpAuth(answer.text, m_session.tokens());
    m_session.extractCookies(answer);
    if (answer.status != 302)
        co_return answer;
    const auto location = answer.header("location");
    if (!location)
        throw AppError(QStringLiteral("No Location header found in the redirect response"));
    const QUrl next = url.resolved(QUrl::fromEncoded(*location));
    if (redirectCount < 1)
        co_return co_await sendPostRequest(next, fields, redirectCount + 1);
    co_return co_await sendGetRequest(next, redirectCount + 1);
}

QCoro::Task<PortalAnswer> RedirectChain::sendGetRequest(QUrl url, int depth)
{
    if (depth > 4)
        throw AppError(QStringLiteral("Too many redirects"));
    PortalAnswer answer = co_await m_session.getRequest(url);
    if (m_scan)
        extractpAuth(answer.text, m_session.tokens());
    m_session.extractAndPrintCookies(answer);
    if (answer.status != 302)
        co_return answer;
    const auto location = answer.header("location");
    if (!location)
        throw AppError(QStringLiteral("No Location header found in the redirect response"));
    co_return co_await sendGetRequest(url.resolved(QUrl::fromEncoded(*location)), depth + 1);
}

namespace
{
QCoro::Task<> guestPage(SessionManager& session, [[maybe_unused]] SecureStore& secrets)
{
    co_await session.getRequest(SessionManager::portalUrl(url(LoginPaths::guestPage)));
}

QCoro::Task<> loginForm(SessionManager& session, SecureStore& secrets)
{
    const auto fiscalCode = co_await secrets.read(QStringLiteral("codiceFiscale"));
    const auto pin = co_await secrets.read(QStringLiteral("codicePin"));
    const auto password = co_await secrets.read(QStringLiteral("password"));
    if (!fiscalCode || !pin || !password)
        throw AppError(QStringLiteral("Missing credentials"));
    const FormFields fields = {
        {QStringLiteral("_58_saveLastPath"), QStringLiteral("false")},
        {QStringLiteral("_58_redirect"), QString()},
        {QStringLiteral("_58_doActionAfterLogin"), QStringLiteral("false")},
        {QStringLiteral("_58_login"), *fiscalCode},
        {QStringLiteral("_58_pin"), *pin},
        {QStringLiteral("_58_password"), *password},
    };
    RedirectChain chain(session, true);
    co_await chain.sendPostRequest(SessionManager::portalUrl(url(LoginPaths::loginForm)), fields);
}

QCoro::Task<> loginCheck(SessionManager& session, [[maybe_unused]] SecureStore& secrets)
{
    const PortalAnswer answer = co_await session.getRequest(
        SessionManager::portalUrl(url(LoginPaths::loginCheck) + SessionManager::timestamp()));
    if (answer.status != 200)
        throw AppError(QString::fromUtf8(LoginPaths::loginRefused));
}

QCoro::Task<> workProfile(SessionManager& session, SecureStore& secrets)
{
    const QString vat = co_await secrets.readOrEmpty(QStringLiteral("partitaIVA"));
    const FormFields fields = {
        {QStringLiteral("sceltaincarico"), vat + QStringLiteral("-FOL")},
        {QStringLiteral("tipoincaricante"), QStringLiteral("incDiretto")},
    };
    // The token goes into the address as it is.
    const QUrl address = SessionManager::portalUrl(
        url(LoginPaths::workProfile) + session.tokens().pAuth + url(LoginPaths::workProfileTail));
    RedirectChain chain(session, false);
    co_await chain.sendPostRequest(address, fields);
}

QCoro::Task<> documentsEntry(SessionManager& session, [[maybe_unused]] SecureStore& secrets)
{
    co_await session.getRequest(SessionManager::portalUrl(url(LoginPaths::documentsEntry)));
}

QCoro::Task<> invoicesEntry(SessionManager& session, [[maybe_unused]] SecureStore& secrets)
{
    co_await session.getRequest(SessionManager::portalUrl(url(LoginPaths::invoicesEntry)));
}

QCoro::Task<> serviceTokens(SessionManager& session, [[maybe_unused]] SecureStore& secrets)
{
    const PortalAnswer answer = co_await session.getRequest(
        SessionManager::portalUrl(url(LoginPaths::serviceTokens) + SessionManager::timestamp()));
    const auto cookie = answer.header("x-b2bcookie");
    const auto token = answer.header("x-token");
    if (cookie && token) {
        session.tokens().b2bCookie = QString::fromLatin1(*cookie);
        session.tokens().b2bToken = QString::fromLatin1(*token);
    } else {
        qCWarning(lcPortal) << "The token answer lacks a service token header; the previous tokens stay in use";
    }
}
} // namespace

const std::vector<LoginStep>& loginSteps()
{
    static const std::vector<LoginStep> steps = {
        {LoginStepId::GuestPage, "Guest page", guestPage, false},
        {LoginStepId::LoginForm, "Login form", loginForm, false},
        {LoginStepId::LoginCheck, "Login check", loginCheck, true},
        {LoginStepId::WorkProfile, "Work-profile choice", workProfile, false},
        {LoginStepId::DocumentsEntry, "Document service entry", documentsEntry, false},
        {LoginStepId::InvoicesEntry, "Invoice service entry", invoicesEntry, false},
        {LoginStepId::ServiceTokens, "Service tokens", serviceTokens, false},
    };
    return steps;
}

std::vector<LoginStepId> loginSequence(bool invoices)
{
    return {LoginStepId::GuestPage, LoginStepId::LoginForm, LoginStepId::LoginCheck, LoginStepId::WorkProfile,
        invoices ? LoginStepId::InvoicesEntry : LoginStepId::DocumentsEntry, LoginStepId::ServiceTokens};
}

QCoro::Task<> performLoginStep(LoginStepId id, SessionManager& session, SecureStore& secrets)
{
    const LoginStep& step = loginSteps().at(std::size_t(id));
    try {
        co_await step.action(session, secrets);
    } catch (const std::exception& e) {
        if (step.endsLogin)
            throw rewrapped(e);
        swallowed(step.name, e);
    }
}
