#pragma once

#include "portal_queue.h"
#include "portal_tokens.h"
#include "session_manager.h"

#include <memory>

class SecureStore;

// The application's side of the portal, owned in one place (the sale
// context, or a test): the tokens, the current session and the queue that
// lets one operation at a time use them, and the secure store the login
// reads the credentials from. Operations take it by reference, so it must
// outlive every operation started on it.
class PortalClient
{
public:
    explicit PortalClient(SecureStore& secrets)
        : m_secrets(secrets)
    {
    }
    PortalClient(const PortalClient&) = delete;
    PortalClient& operator=(const PortalClient&) = delete;

    PortalQueue& queue() { return m_queue; }
    PortalTokens& tokens() { return m_tokens; }
    SecureStore& secrets() const { return m_secrets; }

    // The current session; a fresh one on first use.
    SessionManager& session();
    // Drops (and releases) the current session for a fresh one.
    SessionManager& newSession();
    // Sales posted through any session of this client.
    quint64 documentPosts();

private:
    SecureStore& m_secrets;
    // Declared first: the sessions refer to the tokens.
    PortalTokens m_tokens;
    PortalQueue m_queue;
    std::unique_ptr<SessionManager> m_session;
};
