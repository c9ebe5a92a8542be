#pragma once

#include "rt/rt_line_writer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <optional>

class DailyTotalNotifier;
class PreferenceStore;

// The daily close ("azzeramento"), owned by the sale context for the life of
// the application, so leaving a page never cuts a close in half. One close
// runs at a time; a second one asked while it runs is refused.
class DailyCloseService : public QObject
{
    Q_OBJECT
public:
    DailyCloseService(PreferenceStore& prefs, DailyTotalNotifier& notifier, QObject* parent = nullptr);

    bool running() const { return m_running; }

    // The whole close. Without the RT printer the day's summary is printed
    // first (a failed print is only logged); then, in one transaction with
    // nothing recorded in between, the year change is checked, the day is
    // archived into "daily_summaries" and the running ledger is cleared; in
    // RT mode the RT printer then makes its own fiscal close.
    QCoro::Task<> azzeramento(bool useRT);

    // Where the RT printer's fiscal close goes.
    struct RtTarget {
        RtPrinterKind kind;
        QHostAddress address;
        quint16 port;
    };
    // From "rtIpAddress", "selected_rt_printer" and "printerPort": none (and
    // the message) without an address, none for an unknown kind; throws
    // AppError for an address that is not a numeric IP address.
    std::optional<RtTarget> getPrinter();

    // The local time the close takes its date from (tests move it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void runningChanged();
    // A transient message for the screens; error messages show in red.
    void message(const QString& text, bool error);
    // The ledger of the day was archived and cleared.
    void closed(double total);

private:
    QCoro::Task<> rtFiscalClose();
    void setRunning(bool running);

    PreferenceStore& m_prefs;
    DailyTotalNotifier& m_notifier;
    std::function<QDateTime()> m_clock;
    bool m_running = false;
};
