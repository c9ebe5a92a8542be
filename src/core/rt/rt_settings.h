#pragma once

#include <QHostAddress>
#include <QString>

class PreferenceStore;

// Installation settings of the RT printer connection (see InstallationSettings
// for how they are read):
//   rt/epsonPort    LIRENZA_RT_EPSON_PORT   9100  framed and line protocol, "epson"
//   rt/editPort     LIRENZA_RT_EDIT_PORT    8000  line protocol, "edit"
//   rt/testQrUrl    LIRENZA_RT_TEST_QR_URL  https://www.agenziaentrate.gov.it/
namespace RtSettings
{
quint16 epsonPort();
quint16 editPort();
QString testQrUrl();

// The user's RT choice in the preference store: whether sales go to the RT
// printer ("usaRT", false when unset) and its address ("rtIpAddress", empty
// when unset).
bool useRt(const PreferenceStore& prefs);
void setUseRt(PreferenceStore& prefs, bool use);
QString ipAddress(const PreferenceStore& prefs);
void setIpAddress(PreferenceStore& prefs, const QString& address);

// The address as a numeric IP address; AppError "Invalid IP address: ..."
// for anything else (host names included).
QHostAddress parseIp(const QString& text);
} // namespace RtSettings
