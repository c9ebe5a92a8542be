/*
 * Reads the RT connection settings from two places: ports and the test QR address from the
 * installation settings, the user's choice and printer address from the preference store passed
 * in. Values are looked up on each call, with no copy kept here.
 */
#include "rt_settings.h"

#include "common/app_error.h"
#include "storage/installation_settings.h"
#include "storage/preference_store.h"

namespace
{
quint16 portSetting(const char* iniKey, const char* env, quint16 fallback)
{
    bool ok = false;
    const int port
        = InstallationSettings::value(QString::fromLatin1(iniKey), env, QString::number(fallback)).toInt(&ok);
    // Text that is not a number, 0 and 70000 all give the fallback; the range check comes before
    // the narrowing to 16 bits, which would wrap 70000 to 4464.
    return ok && port > 0 && port < 65536 ? quint16(port) : fallback;
}
} // namespace

namespace RtSettings
{
quint16 epsonPort()
{
    return portSetting("rt/epsonPort", "LIRENZA_RT_EPSON_PORT", 9100);
}

quint16 editPort()
{
    return portSetting("rt/editPort", "LIRENZA_RT_EDIT_PORT", 8000);
}

QString testQrUrl()
{
    return InstallationSettings::value(
        QStringLiteral("rt/testQrUrl"), "LIRENZA_RT_TEST_QR_URL", QStringLiteral("https://www.agenziaentrate.gov.it/"));
}

bool useRt(const PreferenceStore& prefs)
{
    return prefs.getBool(QStringLiteral("usaRT")).value_or(false);
}

void setUseRt(PreferenceStore& prefs, bool use)
{
    prefs.setBool(QStringLiteral("usaRT"), use);
}

QString ipAddress(const PreferenceStore& prefs)
{
    return prefs.getString(QStringLiteral("rtIpAddress")).value_or(QString());
}

void setIpAddress(PreferenceStore& prefs, const QString& address)
{
    prefs.setString(QStringLiteral("rtIpAddress"), address);
}

QHostAddress parseIp(const QString& text)
{
    QHostAddress address;
    // Surrounding blanks are accepted, but the error quotes the text as entered.
    if (text.trimmed().isEmpty() || !address.setAddress(text.trimmed()))
        throw AppError(QStringLiteral("Invalid IP address: ") + text);
    return address;
}
} // namespace RtSettings
