#include "portal_client.h"

SessionManager& PortalClient::session()
{
    if (!m_session)
        m_session = std::make_unique<SessionManager>(m_tokens);
    return *m_session;
}

SessionManager& PortalClient::newSession()
{
    const quint64 posts = m_session ? m_session->documentPosts() : 0;
    m_session = std::make_unique<SessionManager>(m_tokens);
    m_session->setDocumentPosts(posts);
    return *m_session;
}

quint64 PortalClient::documentPosts()
{
    return session().documentPosts();
}
