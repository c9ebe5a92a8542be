#pragma once

#include "esc_pos_generator.h"

#include <QString>
#include <chrono>
#include <optional>

// Receipt-printer settings beyond the transport choice, kept in the
// preference store beside "printerPort" and "printer_ip".
namespace PrinterSettings
{
// "printerCodeTable": "16" (WPC1252, the default), "19" (PC858) or "none"
// (no ESC t: the printer's own table). Any other value reads as the default.
CodeTable codeTable();
CodeTable codeTableFromSetting(const QString& value);
QString settingOfCodeTable(CodeTable table);
// What the screen and the test page call the table: "WPC1252 (16)".
QString codeTableLabel(CodeTable table);

// "printer_tcp_port": the TCP port typed on the printer screen; when missing
// the installation's printer/port applies.
QString tcpPortKey();
// A port typed by a person: 1 to 65535, blanks around allowed.
std::optional<quint16> parseTcpPort(const QString& typed);
// The installation's port: printer/port (LIRENZA_PRINTER_PORT), 9100 by default.
quint16 installationTcpPort();

// "printPreview": every job is also shown on screen as it is sent (off when
// missing). The job still prints: an installer compares screen and paper.
QString previewKey();
bool previewEnabled();

// Whether the receipt printer was ever set up: "printerPort" saved from the
// printer screen (or the first-use setup), with an address for a network
// printer. False for a till that never chose one.
bool configured();
// What a sale says when it cannot print for that reason.
QString notConfiguredText();
// "printerStatusCheck": after each job a network printer is asked for its
// real-time status (paper, cover), which also tells that the whole job
// arrived (on when missing). Off for printers that do not answer it.
QString statusCheckKey();
bool statusCheckEnabled();
// How long a network printer may take to answer the status request: the
// installation's printer/statusTimeoutMs (LIRENZA_PRINTER_STATUS_TIMEOUT_MS),
// 3000 by default.
std::chrono::milliseconds statusTimeout();
} // namespace PrinterSettings
