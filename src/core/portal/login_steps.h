#pragma once

#include "session_manager.h"

#include <QCoroTask>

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
// makes its text the process-wide p_auth token. Returns whether it was found.
bool extractpAuth(const QString& body);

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

// Step 1: the guest page, only to fill the jar. Failures are swallowed.
class GetRequest
{
public:
    explicit GetRequest(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};

// Step 2: the login form with the stored credentials. Failures (including
// "Missing credentials") are swallowed.
class PostRequest
{
public:
    explicit PostRequest(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};

// Step 3: the login check, the one step whose failure ends the login.
class GetRequest2
{
public:
    explicit GetRequest2(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};

// Step 4: the company's work profile. Failures are swallowed.
class PostRequest2
{
public:
    explicit PostRequest2(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};

// Step 5: entry of the commercial-document service. Failures are swallowed.
class GetRequest3
{
public:
    explicit GetRequest3(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};

// Step 5 of the invoice login: entry of the invoice service.
class GetRequest3Fatture
{
public:
    explicit GetRequest3Fatture(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};

// Step 6: the two service tokens from the answer headers. Failures are
// swallowed; a missing header keeps both previous tokens.
class GetRequest4
{
public:
    explicit GetRequest4(SessionManager& session)
        : m_session(session)
    {
    }
    QCoro::Task<> performRequest();

private:
    SessionManager& m_session;
};
