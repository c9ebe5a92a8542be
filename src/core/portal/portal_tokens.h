#pragma once

#include <QString>

// The portal's tokens: they outlive the sessions and are only replaced by a
// login that obtains new ones. Owned by the PortalClient. Never log them.
struct PortalTokens {
    // The login pages' authentication token, sent as "p_auth" of the
    // work-profile choice.
    QString pAuth;
    // The service tokens of the token request, sent on every service call.
    QString b2bCookie;
    QString b2bToken;
};
