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
class RtSettings;
class UniversalPrinterService;

// The daily close ("azzeramento"), owned by the sale context for the life of
// the application, so leaving a page never cuts a close in half. One close
// runs at a time; a second one asked while it runs is refused.
class DailyCloseService : public QObject
{
    Q_OBJECT
public:
    DailyCloseService(PreferenceStore& prefs, const RtSettings& rt, UniversalPrinterService& printing,
        DailyTotalNotifier& notifier, QObject* parent = nullptr);

    bool running() const { return m_running; }

    // At start-up: a printer close of a closed day that was never sent is
    // sent now; one that may have reached the printer without its answer is
    // not repeated: the user is asked (closeToVerify).
    void recoverAtStart();
    // The day ("2025-03-05") whose printer close may or may not have been
    // made, while the user has not said; empty otherwise. No new close runs
    // meanwhile.
    QString closeToVerify() const { return m_toVerify; }
    // The user's answer after looking at the printer: made (recorded as
    // confirmed by the user) or not made (sent again).
    QCoro::Task<> answerCloseToVerify(bool made);

    // The whole close, on the route that the RT settings give at this moment.
    // Without the RT printer the day's summary is printed
    // first (a failed print is only logged); then, in one transaction with
    // nothing recorded in between, the year change is checked, the day is
    // archived into "daily_summaries" and the running ledger is cleared; in
    // RT mode the RT printer then makes its own fiscal close, journalled
    // (CloseJournal) in the ledger's transaction so that it is made once.
    QCoro::Task<> azzeramento();

    // Where the RT printer's fiscal close goes.
    struct RtTarget {
        RtPrinterKind kind;
        QHostAddress address;
        quint16 port;
    };
    // From the RT settings' address and kind and "printerPort": none (and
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
    void closeToVerifyChanged();

private:
    QCoro::Task<> rtFiscalClose(QString day);
    // The printer's close alone, outside a whole close (at start, or after
    // the user said it was not made), marked as running.
    QCoro::Task<> runRtClose(QString day);
    void setRunning(bool running);
    void setToVerify(const QString& day);

    PreferenceStore& m_prefs;
    const RtSettings& m_rt;
    UniversalPrinterService& m_printing;
    DailyTotalNotifier& m_notifier;
    std::function<QDateTime()> m_clock;
    bool m_running = false;
    QString m_toVerify;
};
