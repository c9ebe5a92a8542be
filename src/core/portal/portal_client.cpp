#include "portal_client.h"

SessionManager& PortalClient::session()
{
    if (!m_session)
        m_session = std::make_unique<SessionManager>(m_tokens);
    return *m_session;
}

SessionManager& PortalClient::newSession()
{
    m_session = std::make_unique<SessionManager>(m_tokens);
    return *m_session;
}
