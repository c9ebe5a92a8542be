#include "installation_settings.h"

#include "storage_paths.h"

#include <QSettings>

namespace InstallationSettings
{
QString filePath()
{
    return StoragePaths::configDir() + QStringLiteral("/lirenza.ini");
}

QString value(const QString& iniKey, const char* envName, const QString& defaultValue)
{
    if (qEnvironmentVariableIsSet(envName))
        return qEnvironmentVariable(envName);
    QSettings ini(filePath(), QSettings::IniFormat);
    return ini.value(iniKey, defaultValue).toString();
}

QString portalHost()
{
    return value(
        QStringLiteral("portal/host"), "LIRENZA_PORTAL_HOST", QStringLiteral("ivaservizi.agenziaentrate.gov.it"));
}

QString portalCaFile()
{
    return value(QStringLiteral("portal/caFile"), "LIRENZA_PORTAL_CA_FILE", QString());
}

int portalTimeoutSeconds()
{
    bool ok = false;
    const int seconds
        = value(QStringLiteral("portal/timeoutSeconds"), "LIRENZA_PORTAL_TIMEOUT", QStringLiteral("30")).toInt(&ok);
    return ok && seconds > 0 ? seconds : 30;
}

int resendIntervalSeconds()
{
    bool ok = false;
    const int seconds
        = value(QStringLiteral("sales/resendIntervalSeconds"), "LIRENZA_RESEND_INTERVAL", QStringLiteral("300"))
              .toInt(&ok);
    return ok && seconds > 0 ? seconds : 300;
}

QString rtAccessCode()
{
    return value(QStringLiteral("rt/accessCode"), "LIRENZA_RT_ACCESS_CODE", QString());
}

QString supportEmail()
{
    return value(QStringLiteral("support/email"), "LIRENZA_SUPPORT_EMAIL", QString());
}

QString supportPhone()
{
    return value(QStringLiteral("support/phone"), "LIRENZA_SUPPORT_PHONE", QString());
}

QString supportChatUrl()
{
    return value(QStringLiteral("support/chatUrl"), "LIRENZA_SUPPORT_CHAT_URL", QStringLiteral("https://wa.me/"));
}
} // namespace InstallationSettings
