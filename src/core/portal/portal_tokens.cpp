#include "portal_tokens.h"

namespace PortalTokens
{
QString& pAuthToken()
{
    static QString token;
    return token;
}

QString& b2bCookie()
{
    static QString cookie;
    return cookie;
}

QString& b2bToken()
{
    static QString token;
    return token;
}
} // namespace PortalTokens
