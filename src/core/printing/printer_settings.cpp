#include "printer_settings.h"

#include "storage/installation_settings.h"
#include "storage/preference_store.h"

namespace PrinterSettings
{

CodeTable codeTable()
{
    return codeTableFromSetting(
        PreferenceStore::instance().getString(QStringLiteral("printerCodeTable")).value_or(QString()));
}

CodeTable codeTableFromSetting(const QString& value)
{
    if (value == QLatin1String("none"))
        return CodeTable::PrinterDefault;
    if (value == QLatin1String("19"))
        return CodeTable::Pc858;
    return CodeTable::Wpc1252;
}

QString settingOfCodeTable(CodeTable table)
{
    return table == CodeTable::PrinterDefault ? QStringLiteral("none") : QString::number(int(table));
}

QString codeTableLabel(CodeTable table)
{
    switch (table) {
    case CodeTable::Wpc1252:
        return QStringLiteral("WPC1252 (16)");
    case CodeTable::Pc858:
        return QStringLiteral("PC858 (19)");
    case CodeTable::PrinterDefault:
        break;
    }
    return QStringLiteral("Nessuna");
}

QString tcpPortKey()
{
    return QStringLiteral("printer_tcp_port");
}

std::optional<quint16> parseTcpPort(const QString& typed)
{
    bool ok = false;
    const int port = typed.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

quint16 installationTcpPort()
{
    return parseTcpPort(
        InstallationSettings::value(QStringLiteral("printer/port"), "LIRENZA_PRINTER_PORT", QStringLiteral("9100")))
        .value_or(quint16(9100));
}

QString previewKey()
{
    return QStringLiteral("printPreview");
}

bool previewEnabled()
{
    return PreferenceStore::instance().getBool(previewKey()).value_or(false);
}

bool configured()
{
    const PreferenceStore& prefs = PreferenceStore::instance();
    const auto port = prefs.getString(QStringLiteral("printerPort"));
    if (!port)
        return false;
    if (*port == QLatin1String("WiFi"))
        return !prefs.getString(QStringLiteral("printer_ip")).value_or(QString()).trimmed().isEmpty();
    return true;
}

QString notConfiguredText()
{
    return QStringLiteral(
        "Stampante scontrini non configurata: scontrino certificato e registrato, ma non stampato. "
        "Configurala in Profilo \u2192 Configura Stampa, poi ristampalo da \"Scontrini non inviati\"");
}

QString statusCheckKey()
{
    return QStringLiteral("printerStatusCheck");
}

bool statusCheckEnabled()
{
    return PreferenceStore::instance().getBool(statusCheckKey()).value_or(true);
}

std::chrono::milliseconds statusTimeout()
{
    bool ok = false;
    const int ms = InstallationSettings::value(
        QStringLiteral("printer/statusTimeoutMs"), "LIRENZA_PRINTER_STATUS_TIMEOUT_MS", QStringLiteral("3000"))
                       .toInt(&ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 3000);
}

} // namespace PrinterSettings
