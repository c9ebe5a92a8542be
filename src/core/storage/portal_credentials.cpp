#include "portal_credentials.h"

#include "common/app_error.h"
#include "error_log.h"
#include "secure_store.h"

#include <exception>

namespace PortalCredentials
{

const QStringList& loginKeys()
{
    static const QStringList keys{
        QStringLiteral("codiceFiscale"), QStringLiteral("password"), QStringLiteral("codicePin")};
    return keys;
}

QCoro::Task<bool> missing(SecureStore& store)
{
    try {
        for (const QString& key : loginKeys()) {
            const auto value = co_await store.read(key);
            if (!value || value->trimmed().isEmpty())
                co_return true;
        }
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    co_return false;
}

QString missingText()
{
    return QStringLiteral("Credenziali del portale mancanti: inserirle in Profilo \u2192 Credenziali");
}

} // namespace PortalCredentials
