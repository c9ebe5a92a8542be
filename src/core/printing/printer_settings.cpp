/*
 * Gives typed access to the stored printing preferences, with a default for each missing value.
 * Getters go to the store on every call, so a change applies to the next read without any refresh.
 * The two writers, save() and setDocumentPaper(), store first and then emit changed(). The TCP
 * port and the status timeout can also come from the installation's settings, with fixed values as
 * the last resort.
 */
#include "printer_settings.h"

#include "spooler_printer_service.h"
#include "storage/installation_settings.h"
#include "storage/preference_store.h"

PrinterSettings::PrinterSettings(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

std::unique_ptr<SpoolerChannel> PrinterSettings::spoolerChannel() const
{
    // A factory set in m_spooler takes precedence over the system's own channel.
    return m_spooler ? m_spooler() : SpoolerChannel::create();
}

QString PrinterSettings::port() const
{
    // The default hides a missing key, so configured() reads the key itself instead of calling
    // this.
    return m_prefs.getString(QStringLiteral("printerPort")).value_or(QStringLiteral("USB"));
}

QString PrinterSettings::ipAddress() const
{
    return m_prefs.getString(QStringLiteral("printer_ip")).value_or(QString());
}

CodeTable PrinterSettings::codeTable() const
{
    return codeTableFromSetting(m_prefs.getString(QStringLiteral("printerCodeTable")).value_or(QString()));
}

QString PrinterSettings::paperSetting() const
{
    // This key is not the "paperSize" that save() writes; setDocumentPaper() is what changes it.
    return m_prefs.getString(QStringLiteral("paper_size")).value_or(QStringLiteral("58"));
}

PaperSize PrinterSettings::documentPaper() const
{
    // Any value other than exactly "80" means 58 mm.
    return paperSetting() == QLatin1String("80") ? PaperSize::Mm80 : PaperSize::Mm58;
}

quint16 PrinterSettings::networkPort() const
{
    const auto stored = m_prefs.getInt(tcpPortKey());
    // Checked before narrowing: 65536 would otherwise turn into port 0. A value out of range is
    // passed over for the installation's port.
    if (stored && *stored > 0 && *stored < 65536)
        return quint16(*stored);
    return installationTcpPort();
}

bool PrinterSettings::previewEnabled() const
{
    return m_prefs.getBool(previewKey()).value_or(false);
}

bool PrinterSettings::configured() const
{
    const auto port = m_prefs.getString(QStringLiteral("printerPort"));
    if (!port)
        return false;
    // An address of blanks alone counts as missing. Other stored ports, such as "USB", need
    // nothing more.
    if (*port == QLatin1String("WiFi"))
        return !m_prefs.getString(QStringLiteral("printer_ip")).value_or(QString()).trimmed().isEmpty();
    return true;
}

bool PrinterSettings::statusCheckEnabled() const
{
    // On unless switched off, whereas a StatusCheck built by default is off.
    return m_prefs.getBool(statusCheckKey()).value_or(true);
}

void PrinterSettings::save(const Saved& saved)
{
    m_prefs.setString(QStringLiteral("printerType"), saved.printerType);
    m_prefs.setString(QStringLiteral("printQuality"), saved.printQuality);
    m_prefs.setString(QStringLiteral("paperSize"), saved.paperSize);
    m_prefs.setString(QStringLiteral("printerPort"), saved.port);
    m_prefs.setString(QStringLiteral("printer_ip"), saved.ipAddress);
    m_prefs.setString(QStringLiteral("printerCodeTable"), saved.codeTable);
    m_prefs.setBool(previewKey(), saved.preview);
    m_prefs.setBool(statusCheckKey(), saved.statusCheck);
    // No port removes the key rather than storing a zero, so networkPort() goes back to the
    // installation's port.
    if (saved.tcpPort)
        m_prefs.setInt(tcpPortKey(), *saved.tcpPort);
    else
        m_prefs.remove(tcpPortKey());
    // Emitted once, after the last write, so listeners that read back find the whole new set.
    emit changed();
}

void PrinterSettings::setDocumentPaper(const QString& width)
{
    m_prefs.setString(QStringLiteral("paper_size"), width);
    emit changed();
}

CodeTable PrinterSettings::codeTableFromSetting(const QString& value)
{
    if (value == QLatin1String("none"))
        return CodeTable::PrinterDefault;
    if (value == QLatin1String("19"))
        return CodeTable::Pc858;
    // Everything else lands here, including an empty or unknown value.
    return CodeTable::Wpc1252;
}

QString PrinterSettings::settingOfCodeTable(CodeTable table)
{
    // Stores the enum's number. codeTableFromSetting() has to recognise it: a new table without a
    // branch there would read back as Wpc1252.
    return table == CodeTable::PrinterDefault ? QStringLiteral("none") : QString::number(int(table));
}

QString PrinterSettings::codeTableLabel(CodeTable table)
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

QString PrinterSettings::tcpPortKey()
{
    return QStringLiteral("printer_tcp_port");
}

std::optional<quint16> PrinterSettings::parseTcpPort(const QString& typed)
{
    bool ok = false;
    const int port = typed.trimmed().toInt(&ok);
    // " 9100 " gives 9100, while "0", "70000" and "abc" give nothing.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

quint16 PrinterSettings::installationTcpPort()
{
    // The installation's value goes through the same check as a typed one, so an unusable one ends
    // as 9100.
    return parseTcpPort(
        InstallationSettings::value(QStringLiteral("printer/port"), "LIRENZA_PRINTER_PORT", QStringLiteral("9100")))
        .value_or(quint16(9100));
}

QString PrinterSettings::previewKey()
{
    return QStringLiteral("printPreview");
}

QString PrinterSettings::notConfiguredText()
{
    return QStringLiteral(
        "Stampante scontrini non configurata: scontrino certificato e registrato, ma non stampato. "
        "Configurala in Profilo \u2192 Configura Stampa, poi ristampalo da \"Scontrini non inviati\"");
}

QString PrinterSettings::statusCheckKey()
{
    return QStringLiteral("printerStatusCheck");
}

std::chrono::milliseconds PrinterSettings::statusTimeout()
{
    bool ok = false;
    const int ms = InstallationSettings::value(
        QStringLiteral("printer/statusTimeoutMs"), "LIRENZA_PRINTER_STATUS_TIMEOUT_MS", QStringLiteral("3000"))
                       .toInt(&ok);
    // "250" gives 250 ms; zero, a negative number or text that is no number gives 3000, so the
    // wait is never empty or endless.
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 3000);
}
