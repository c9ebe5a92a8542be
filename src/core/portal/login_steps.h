#pragma once

#include "portal_tokens.h"
#include "session_manager.h"

#include <QCoroTask>
#include <vector>

class SecureStore;

// The login's paths on the portal host.
namespace LoginPaths
{
inline constexpr const char* guestPage = "/portale/web/guest";
inline constexpr const char* loginForm
    = "/portale/home?p_p_id=58&p_p_lifecycle=1&p_p_state=normal&p_p_mode=view&p_p_col_id=column-1&p_p_col_pos=3"
      "&p_p_col_count=4&_58_struts_action=%2Flogin%2Flogin";
inline constexpr const char* loginCheck = "/dp/api?v=";
inline constexpr const char* workProfile = "/portale/scelta-utenza-lavoro?p_auth=";
inline constexpr const char* workProfileTail
    = "&p_p_id=SceltaUtenzaLavoro_WAR_SceltaUtenzaLavoroportlet&p_p_lifecycle=1&p_p_state=normal&p_p_mode=view"
      "&p_p_col_id=column-1&p_p_col_count=1"
      "&_SceltaUtenzaLavoro_WAR_SceltaUtenzaLavoroportlet_javax.portlet.action=incarichiAction";
inline constexpr const char* documentsEntry = "/ser/api/documenti/v1/doc/documenti/";
inline constexpr const char* invoicesEntry = "/ser/api/fatture/v1/ul/me/adesione/stato/";
inline constexpr const char* serviceTokens = "/cons/cons-services/sc/tokenB2BCookie/get?v=";
inline constexpr const char* loginRefused = "Errore durante la richiesta GET: Non e' stato possibile connettersi al "
                                            "cassetto fiscale. Controllare le credenziali e riprovare.";
} // namespace LoginPaths

// Looks for "Liferay.authToken = '...';" in a login page and, when found,
// makes its text the p_auth token. Returns whether it was found.
bool extractpAuth(const QString& body, PortalTokens& tokens);

// The login POSTs' redirect chain, followed by hand.
class RedirectChain
{
public:
    RedirectChain(SessionManager& session, bool scanForToken)
        : m_session(session)
        , m_scan(scanForToken)
    {
    }

    QCoro::Task<PortalAnswer> sendPostRequest(QUrl url, FormFields fields, int redirectCount = 0);
    QCoro::Task<PortalAnswer> sendGetRequest(QUrl url, int depth);

private:
    SessionManager& m_session;
    bool m_scan;
};

// The login's steps, one table: each has an action on the session and a
// failure policy. Only the login check ends the login when it fails (its
// failure rewrapped); the others log their failure and the login goes on.
//   1 guest page, only to fill the jar
//   2 login form with the stored credentials ("Missing credentials" when absent)
//   3 login check
//   4 the company's work profile (p_auth from step 2's pages)
//   5 entry of the commercial-document service, or of the invoice service
//   6 the two service tokens from the answer headers (a missing header keeps
//     both previous tokens)
enum class LoginStepId { GuestPage, LoginForm, LoginCheck, WorkProfile, DocumentsEntry, InvoicesEntry, ServiceTokens };

struct LoginStep {
    LoginStepId id;
    const char* name; // for the log
    QCoro::Task<> (*action)(SessionManager& session, SecureStore& secrets);
    bool endsLogin; // a failure ends the login instead of being logged
};

// Every step, in the order of LoginStepId.
const std::vector<LoginStep>& loginSteps();
// The steps of a login, step 5 on the invoice service when invoices is set.
std::vector<LoginStepId> loginSequence(bool invoices);
// Runs one step with its failure policy.
QCoro::Task<> performLoginStep(LoginStepId id, SessionManager& session, SecureStore& secrets);
