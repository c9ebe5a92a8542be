#include "rt_settings.h"

#include "common/app_error.h"
#include "storage/error_log.h"
#include "storage/installation_settings.h"
#include "storage/preference_store.h"

namespace
{
const QString kUseRt = QStringLiteral("usaRT");
const QString kKind = QStringLiteral("selected_rt_printer");
const QString kAddress = QStringLiteral("rtIpAddress");

quint16 portSetting(const char* iniKey, const char* env, quint16 fallback)
{
    bool ok = false;
    const int port
        = InstallationSettings::value(QString::fromLatin1(iniKey), env, QString::number(fallback)).toInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : fallback;
}

// A read that the screens and flows make at any moment: a damaged row is
// logged and read as unset, never thrown into a binding.
template <typename T, typename Read> T readOr(T fallback, Read read)
{
    try {
        return read().value_or(fallback);
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return fallback;
    }
}

// Writes the value unless the store already holds exactly it (a damaged row
// does not). True when what readers see changed: shown is the reading before.
template <typename T, typename Read, typename Write>
bool replace(const T& value, const T& shown, Read read, Write write)
{
    try {
        const auto stored = read();
        if (stored && *stored == value)
            return false;
    } catch (const std::exception&) {
        // a row of another type: replaced below
    }
    write();
    return shown != value;
}
} // namespace

RtSettings::RtSettings(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

bool RtSettings::useRt() const
{
    return readOr(false, [this] { return m_prefs.getBool(kUseRt); });
}

QString RtSettings::kind() const
{
    return readOr(QStringLiteral("epson"), [this] { return m_prefs.getString(kKind); });
}

QString RtSettings::ipAddress() const
{
    return readOr(QStringLiteral(""), [this] { return m_prefs.getString(kAddress); });
}

void RtSettings::setUseRt(bool use)
{
    if (replace(
            use, useRt(), [this] { return m_prefs.getBool(kUseRt); }, [&] { m_prefs.setBool(kUseRt, use); }))
        emit changed();
}

void RtSettings::setKind(const QString& kind)
{
    if (replace(
            kind, this->kind(), [this] { return m_prefs.getString(kKind); }, [&] { m_prefs.setString(kKind, kind); }))
        emit changed();
}

void RtSettings::setIpAddress(const QString& address)
{
    if (replace(
            address, ipAddress(), [this] { return m_prefs.getString(kAddress); },
            [&] { m_prefs.setString(kAddress, address); }))
        emit changed();
}

quint16 RtSettings::epsonPort()
{
    return portSetting("rt/epsonPort", "LIRENZA_RT_EPSON_PORT", 9100);
}

quint16 RtSettings::editPort()
{
    return portSetting("rt/editPort", "LIRENZA_RT_EDIT_PORT", 8000);
}

quint16 RtSettings::portOf(const QString& kind)
{
    if (kind == QLatin1String("edit"))
        return editPort();
    if (kind == QLatin1String("epson"))
        return epsonPort();
    return 0;
}

QString RtSettings::testQrUrl()
{
    return InstallationSettings::value(
        QStringLiteral("rt/testQrUrl"), "LIRENZA_RT_TEST_QR_URL", QStringLiteral("https://www.agenziaentrate.gov.it/"));
}

QHostAddress RtSettings::parseIp(const QString& text)
{
    QHostAddress address;
    if (text.trimmed().isEmpty() || !address.setAddress(text.trimmed()))
        throw AppError(QStringLiteral("Invalid IP address: ") + text);
    return address;
}
