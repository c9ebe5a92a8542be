#pragma once

#include "epson_fiscal_printer.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class PreferenceStore;

// The RT printer settings, with one owner in the application: the app context
// creates this object, and checkout, the daily close, the home tabs, the
// queue dialog and the RT settings screen all read it at the moment they
// need a value. Nobody keeps a copy: every read goes to the preference store
// (which keeps its rows in memory), so a value changed while the app runs
// holds for the very next sale or close.
//
//   "usaRT"                whether sales go to the RT printer (false when unset)
//   "selected_rt_printer"  the printer kind, "epson" or "edit" ("epson" when unset)
//   "rtIpAddress"          the printer's address as typed ("" when unset)
//
// The installation settings of the connection (see InstallationSettings for
// how they are read) are static:
//   rt/epsonPort    LIRENZA_RT_EPSON_PORT   9100  framed and line protocol, "epson"
//   rt/editPort     LIRENZA_RT_EDIT_PORT    8000  line protocol, "edit"
//   rt/testQrUrl    LIRENZA_RT_TEST_QR_URL  https://www.agenziaentrate.gov.it/
class RtSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool useRt READ useRt WRITE setUseRt NOTIFY changed)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY changed)
public:
    explicit RtSettings(PreferenceStore& prefs, QObject* parent = nullptr);

    // A value stored with another type is logged and read as unset.
    bool useRt() const;
    QString kind() const;
    QString ipAddress() const;

    // Each writes the store at once (AppError when it fails) and emits
    // changed() when the stored value changed.
    void setUseRt(bool use);
    void setKind(const QString& kind);
    void setIpAddress(const QString& address);

    // The bounds of each framed command to the "epson" printer. Not stored:
    // the defaults hold in the application; a test may shorten them.
    EpsonFiscalPrinter::Timeouts epsonTimeouts() const { return m_epsonTimeouts; }
    void setEpsonTimeouts(EpsonFiscalPrinter::Timeouts timeouts) { m_epsonTimeouts = timeouts; }

    static quint16 epsonPort();
    static quint16 editPort();
    static QString testQrUrl();
    // The port of a printer kind: editPort() for "edit", epsonPort() for
    // "epson", 0 for any other kind.
    static quint16 portOf(const QString& kind);

    // The address as a numeric IP address; AppError "Invalid IP address: ..."
    // for anything else (host names included).
    static QHostAddress parseIp(const QString& text);

signals:
    // "Usa RT", the kind or the address changed.
    void changed();

private:
    PreferenceStore& m_prefs;
    EpsonFiscalPrinter::Timeouts m_epsonTimeouts;
};
