#pragma once

#include "esc_pos_generator.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PreferenceStore;
class SpoolerChannel;

// The receipt-printer settings, with one owner in the application (the app
// context): the transport ("printerPort", "printer_ip") and what goes with
// it. Every read goes to the preference store, which keeps its rows in
// memory, so a value saved on the printer screen holds for the next job;
// nobody keeps a copy.
class PrinterSettings : public QObject
{
    Q_OBJECT
public:
    explicit PrinterSettings(PreferenceStore& prefs, QObject* parent = nullptr);

    PreferenceStore& prefs() const { return m_prefs; }

    // "printerPort": "USB" (the system spooler) when missing, or "WiFi".
    QString port() const;
    // "printer_ip": the network printer's address ("" when missing).
    QString ipAddress() const;
    // "printerCodeTable": "16" (WPC1252, the default), "19" (PC858) or "none"
    // (no ESC t: the printer's own table). Any other value reads as the default.
    CodeTable codeTable() const;
    // "paper_size": the width of the documents as stored, "58" when missing,
    // and as a paper (80 mm for "80", else 58 mm).
    QString paperSetting() const;
    PaperSize documentPaper() const;
    // The TCP port of a network printer: "printer_tcp_port" when stored,
    // else the installation's printer/port.
    quint16 networkPort() const;
    // "printPreview": every job is also shown on screen as it is sent (off when
    // missing). The job still prints: an installer compares screen and paper.
    bool previewEnabled() const;
    // Whether the receipt printer was ever set up: "printerPort" saved from the
    // printer screen (or the first-use setup), with an address for a network
    // printer. False for a till that never chose one.
    bool configured() const;
    // "printerStatusCheck": after each job a network printer is asked for its
    // real-time status (paper, cover), which also tells that the whole job
    // arrived (on when missing). Off for printers that do not answer it.
    bool statusCheckEnabled() const;

    // The printer screen's "Salva" and its paper width, written at once;
    // changed() follows.
    struct Saved {
        QString printerType;
        QString printQuality;
        QString paperSize;
        QString port;
        QString ipAddress;
        QString codeTable;
        bool preview = false;
        bool statusCheck = true;
        std::optional<quint16> tcpPort; // none: the installation's port
    };
    void save(const Saved& saved);
    void setDocumentPaper(const QString& width);

    // Where a "USB" job goes: the system spooler's channel unless one was
    // given (a test's scripted spooler, where no spooler runs).
    using SpoolerChannelMaker = std::function<std::unique_ptr<SpoolerChannel>()>;
    std::unique_ptr<SpoolerChannel> spoolerChannel() const;
    void setSpoolerChannel(SpoolerChannelMaker maker) { m_spooler = std::move(maker); }

    static CodeTable codeTableFromSetting(const QString& value);
    static QString settingOfCodeTable(CodeTable table);
    // What the screen and the test page call the table: "WPC1252 (16)".
    static QString codeTableLabel(CodeTable table);
    // "printer_tcp_port": the TCP port typed on the printer screen; when missing
    // the installation's printer/port applies.
    static QString tcpPortKey();
    // A port typed by a person: 1 to 65535, blanks around allowed.
    static std::optional<quint16> parseTcpPort(const QString& typed);
    // The installation's port: printer/port (LIRENZA_PRINTER_PORT), 9100 by default.
    static quint16 installationTcpPort();
    static QString previewKey();
    static QString statusCheckKey();
    // What a sale says when it cannot print for that reason.
    static QString notConfiguredText();
    // How long a network printer may take to answer the status request: the
    // installation's printer/statusTimeoutMs (LIRENZA_PRINTER_STATUS_TIMEOUT_MS),
    // 3000 by default.
    static std::chrono::milliseconds statusTimeout();

signals:
    void changed();

private:
    PreferenceStore& m_prefs;
    SpoolerChannelMaker m_spooler;
};
