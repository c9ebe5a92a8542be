#include "daily_close_service.h"

#include "common/app_error.h"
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

namespace
{
const QString kNoAddress = QStringLiteral("Indirizzo IP della stampante non configurato.");
const QString kRtFailed = QStringLiteral("Chiusura fiscale RT non riuscita: ");
} // namespace

DailyCloseService::DailyCloseService(PreferenceStore& prefs, DailyTotalNotifier& notifier, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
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

QCoro::Task<> DailyCloseService::azzeramento(bool useRT)
{
    if (m_running) {
        emit message(QStringLiteral("Chiusura giornaliera già in corso."), false);
        co_return;
    }
    setRunning(true);
    // Cleared however the flow ends, the object being alive as long as the app.
    struct Running {
        DailyCloseService* service;
        ~Running() { service->setRunning(false); }
    } running{this};

    if (!useRT) {
        try {
            auto printing = UniversalPrinterService::printRiepilogoESC();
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
        auto closing = rtFiscalClose();
        co_await std::move(closing);
    }
}

std::optional<DailyCloseService::RtTarget> DailyCloseService::getPrinter()
{
    const QString address = RtSettings::ipAddress(m_prefs);
    const QString kind = m_prefs.getString(QStringLiteral("selected_rt_printer")).value_or(QStringLiteral("epson"));
    const QString port = m_prefs.getString(QStringLiteral("printerPort")).value_or(QStringLiteral("USB"));
    if (address.isEmpty() && port != QLatin1String("Bluetooth")) {
        emit message(kNoAddress, false);
        return std::nullopt;
    }
    if (kind == QLatin1String("edit"))
        return RtTarget{RtPrinterKind::Edit, RtSettings::parseIp(address), RtSettings::editPort()};
    if (kind == QLatin1String("epson"))
        return RtTarget{RtPrinterKind::Epson, RtSettings::parseIp(address), RtSettings::epsonPort()};
    return std::nullopt;
}

QCoro::Task<> DailyCloseService::rtFiscalClose()
{
    // The day is closed whatever happens here; only the printer's own close
    // may be missing, and the user is told so.
    std::optional<QString> problem;
    try {
        const auto target = getPrinter();
        if (!target)
            co_return;
        if (target->kind == RtPrinterKind::Edit) {
            EditFiscalPrinter printer(target->address, target->port);
            auto sending = printer.sendRawCommand();
            problem = co_await std::move(sending);
        } else {
            EpsonFiscalPrinter printer(target->address, target->port);
            auto sending = printer.sendCommand(QStringLiteral("1F"));
            co_await std::move(sending);
        }
    } catch (const std::exception& e) {
        problem = errorText(e);
        logErrorToFile(kRtFailed + *problem, std::nullopt);
    }
    if (problem)
        emit message(kRtFailed + *problem, true);
}
