#pragma once

#include <QString>

// Settings of the installation, which must not be compiled in. They are read
// from <config folder>/lirenza.ini; an environment variable of the same
// setting wins over the file. Every key is listed in the README.
//
//   key                 environment variable        default
//   portal/host         LIRENZA_PORTAL_HOST         ivaservizi.agenziaentrate.gov.it
//   portal/caFile       LIRENZA_PORTAL_CA_FILE      (none: system CAs only)
//   portal/timeoutSeconds LIRENZA_PORTAL_TIMEOUT    30
//   sales/resendIntervalSeconds LIRENZA_RESEND_INTERVAL 300
//   rt/accessCode       LIRENZA_RT_ACCESS_CODE      (none: RT settings stay locked)
//   support/email       LIRENZA_SUPPORT_EMAIL       (none)
//   support/phone       LIRENZA_SUPPORT_PHONE       (none)
//   support/chatUrl     LIRENZA_SUPPORT_CHAT_URL    https://wa.me/
namespace InstallationSettings
{
QString filePath();

QString portalHost();
QString portalCaFile();
int portalTimeoutSeconds();
// How often the queue of unsent receipts is tried in the background.
int resendIntervalSeconds();
QString rtAccessCode();
QString supportEmail();
QString supportPhone();
QString supportChatUrl();

// Generic read: environment variable, then the INI key, then the default.
QString value(const QString& iniKey, const char* envName, const QString& defaultValue);
} // namespace InstallationSettings
