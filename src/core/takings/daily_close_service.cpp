#include "daily_close_service.h"

#include "close_journal.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "daily_close.h"
#include "daily_total_notifier.h"
#include "printing/universal_printer_service.h"
#include "rt/edit_fiscal_printer.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rt_settings.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings_log.h"
#include "yearly_reset.h"

#include <QTimer>

namespace
{
const QString kNoAddress = QStringLiteral("Indirizzo IP della stampante non configurato.");
const QString kRtFailed = QStringLiteral("Chiusura fiscale RT non riuscita: ");
// Marks the service running until the flow ends, however it ends (the
// service lives as long as the application).
class RunningGuard
{
public:
    explicit RunningGuard(std::function<void(bool)> set)
        : m_set(std::move(set))
    {
        m_set(true);
    }
    ~RunningGuard() { m_set(false); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    std::function<void(bool)> m_set;
};

const QString kVerify = QStringLiteral("Verificare sulla stampante RT se la chiusura fiscale del %1 è stata eseguita.");
} // namespace

DailyCloseService::DailyCloseService(PreferenceStore& prefs, const RtSettings& rt, UniversalPrinterService& printing,
    DailyTotalNotifier& notifier, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_rt(rt)
    , m_printing(printing)
    , m_notifier(notifier)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

void DailyCloseService::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

QCoro::Task<> DailyCloseService::azzeramento()
{
    if (m_running) {
        emit message(QStringLiteral("Chiusura giornaliera già in corso."), false);
        co_return;
    }
    if (!m_toVerify.isEmpty()) {
        emit message(kVerify.arg(m_toVerify), true);
        co_return;
    }
    const RunningGuard running([this](bool on) { setRunning(on); });
    // Decided once, here: the printed summary and the fiscal close never
    // both happen, nor neither, whatever changes while the close runs.
    const bool useRT = m_rt.useRt();

    if (!useRT) {
        try {
            auto printing = m_printing.printRiepilogoESC();
            co_await std::move(printing);
        } catch (const std::exception& e) {
            logErrorToFile(
                QStringLiteral("Stampa del riepilogo giornaliero non riuscita: ") + errorText(e), std::nullopt);
        }
    }

    // Steps on the store in one transaction and without a wait: a sale
    // recorded meanwhile is either archived here or left for the next day.
    const QDate today = m_clock().date();
    double total = 0.0;
    try {
        PreferenceStore::Transaction transaction(m_prefs);
        yearlyResetSteps(m_prefs, today.year());
        total = closeLedgerDay(m_prefs, today);
        if (useRT)
            CloseJournal(m_prefs).write({summaryKey(today), QStringLiteral("pending")});
        transaction.commit();
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Chiusura giornaliera non riuscita: ") + errorText(e), std::nullopt);
        emit message(QStringLiteral("Chiusura giornaliera non riuscita: ") + errorText(e), true);
        co_return;
    }
    m_notifier.setValue(0.0);
    qCInfo(lcTakings).noquote() << "Giornata chiusa:" << summaryKey(today) << total;
    emit closed(total);

    if (useRT) {
        auto closing = rtFiscalClose(summaryKey(today));
        co_await std::move(closing);
    }
}

void DailyCloseService::setToVerify(const QString& day)
{
    if (m_toVerify == day)
        return;
    m_toVerify = day;
    emit closeToVerifyChanged();
}

void DailyCloseService::recoverAtStart()
{
    const auto entry = CloseJournal(m_prefs).current();
    if (!entry)
        return;
    if (entry->stage == QLatin1String("pending")) {
        // Nothing reached the printer: the close is finished now.
        qCInfo(lcTakings).noquote() << "Chiusura fiscale RT da inviare:" << entry->day;
        QTimer::singleShot(
            0, this, [this, day = entry->day] { detach(runRtClose(day), QStringLiteral("Chiusura fiscale RT")); });
        return;
    }
    // It may have been made: only the printer's paper can tell.
    logErrorToFile(QStringLiteral("Chiusura fiscale RT senza risposta: ") + entry->day, std::nullopt);
    setToVerify(entry->day);
    if (entry->stage != QLatin1String("uncertain"))
        CloseJournal(m_prefs).write({entry->day, QStringLiteral("uncertain")});
}

QCoro::Task<> DailyCloseService::answerCloseToVerify(bool made)
{
    const QString day = m_toVerify;
    if (day.isEmpty() || m_running)
        co_return;
    try {
        if (made) {
            CloseJournal(m_prefs).settle(day, QStringLiteral("confermata dall'utente"), m_clock());
            setToVerify({});
            co_return;
        }
        CloseJournal(m_prefs).write({day, QStringLiteral("pending")});
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        emit message(kRtFailed + errorText(e), true);
        co_return;
    }
    setToVerify({});
    auto closing = runRtClose(day);
    co_await std::move(closing);
}

QCoro::Task<> DailyCloseService::runRtClose(QString day)
{
    if (m_running)
        co_return;
    const RunningGuard running([this](bool on) { setRunning(on); });
    auto closing = rtFiscalClose(day);
    co_await std::move(closing);
}

std::optional<DailyCloseService::RtTarget> DailyCloseService::getPrinter()
{
    const QString address = m_rt.ipAddress();
    const QString kind = m_rt.kind();
    const QString port = m_prefs.getString(QStringLiteral("printerPort")).value_or(QStringLiteral("USB"));
    if (address.isEmpty() && port != QLatin1String("Bluetooth")) {
        emit message(kNoAddress, false);
        return std::nullopt;
    }
    const quint16 rtPort = RtSettings::portOf(kind);
    if (rtPort == 0)
        return std::nullopt;
    const RtPrinterKind printer = kind == QLatin1String("edit") ? RtPrinterKind::Edit : RtPrinterKind::Epson;
    return RtTarget{printer, RtSettings::parseIp(address), rtPort};
}

QCoro::Task<> DailyCloseService::rtFiscalClose(QString day)
{
    // The day is closed whatever happens here; only the printer's own close
    // may be missing, and the user is told so. The journal says how far it
    // got: "sending" before the printer is reached, settled once it answers,
    // "uncertain" when it was reached without an answer.
    CloseJournal journal(m_prefs);
    std::optional<QString> problem;
    bool reaching = false; // "sending" is stored: the printer is being reached
    bool connected = false;
    bool refused = false; // the printer answered that it did not make the close
    try {
        const auto target = getPrinter();
        if (!target) {
            journal.settle(day, QStringLiteral("nessuna stampante"), m_clock());
            co_return;
        }
        journal.write({day, QStringLiteral("sending")});
        reaching = true;
        if (target->kind == RtPrinterKind::Edit) {
            // The line protocol has no answer to read: whatever the printer
            // sends before it closes is ignored, and a close it took without
            // a failure of the connection counts as made. That is a limit of
            // this printer kind.
            EditFiscalPrinter printer(target->address, target->port);
            auto sending = printer.sendRawCommand(&connected);
            problem = co_await std::move(sending);
        } else {
            // Only an answer frame that checks tells what the printer did;
            // none, or one that does not check, leaves the close uncertain.
            EpsonFiscalPrinter printer(target->address, target->port, m_rt.epsonTimeouts());
            auto sending = printer.command(QStringLiteral("1F"), &connected);
            const EpsonAnswer answer = co_await std::move(sending);
            if (!answer.done()) {
                refused = true;
                problem = QStringLiteral("la stampante ha rifiutato la chiusura (stato %1)").arg(answer.status);
                logErrorToFile(kRtFailed + *problem, std::nullopt);
            }
        }
    } catch (const std::exception& e) {
        problem = errorText(e);
        logErrorToFile(kRtFailed + *problem, std::nullopt);
    }
    try {
        if (!problem) {
            journal.settle(day, QStringLiteral("eseguita"), m_clock());
        } else if (refused) {
            // Certainly not made, and sending it again would be refused the
            // same way: the owner makes it on the printer.
            journal.settle(day, QStringLiteral("rifiutata: ") + *problem, m_clock());
        } else if (!reaching) {
            // No usable printer setting: trying again would fail the same way.
            journal.settle(day, QStringLiteral("non inviata: ") + *problem, m_clock());
        } else if (!connected) {
            // Certainly not made: sent again at the next start.
            journal.write({day, QStringLiteral("pending")});
        } else {
            journal.write({day, QStringLiteral("uncertain")});
            setToVerify(day);
        }
    } catch (const std::exception& e) {
        // The journal on disk still says where it got: the next start asks.
        logErrorToFile(errorText(e), std::nullopt);
        emit message(
            (problem ? kRtFailed : QStringLiteral("Chiusura fiscale RT eseguita ma non registrata: ")) + errorText(e),
            true);
        co_return;
    }
    if (refused)
        emit message(kRtFailed + *problem + QStringLiteral(". Eseguire la chiusura dalla stampante."), true);
    else if (problem && connected)
        emit message(kRtFailed + *problem + QStringLiteral(". ") + kVerify.arg(day), true);
    else if (problem && reaching)
        emit message(kRtFailed + *problem + QStringLiteral(". Sarà inviata di nuovo al prossimo avvio."), true);
    else if (problem)
        emit message(kRtFailed + *problem, true);
}
