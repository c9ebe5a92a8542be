/*
 * Keeps the cash drawer's socket pin and pulse times in the preference store and turns them into a
 * print job. The getters read the store afresh on each call and replace a value they cannot use
 * with a default, so pulse() hands on only values in range. set() checks its arguments, writes the
 * three keys together and signals afterwards. open() takes the pulse, waits for a printer and
 * sends a job without text.
 */
#include "cash_drawer.h"

#include "common/app_error.h"
#include "printer_service.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "universal_printer_service.h"

namespace
{
const QString kPin = QStringLiteral("cashDrawer");
const QString kOnTime = QStringLiteral("cashDrawerOnTime");
const QString kOffTime = QStringLiteral("cashDrawerOffTime");

bool validTime(qint64 units)
{
    return units >= 1 && units <= 255;
}

// A pulse time as stored; the default when unset, out of range or damaged.
int timeSetting(const PreferenceStore& prefs, const QString& key, int fallback)
{
    try {
        // An unset key takes the fallback here and passes the same range test; a stored 300 fails
        // it and reads as the fallback too.
        const qint64 stored = prefs.getInt(key).value_or(fallback);
        return validTime(stored) ? int(stored) : fallback;
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return fallback;
    }
}

bool validPin(const QString& pin)
{
    return pin == QLatin1String("off") || pin == QLatin1String("2") || pin == QLatin1String("5");
}
} // namespace

CashDrawer::CashDrawer(PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

QString CashDrawer::pin() const
{
    try {
        const QString stored = m_prefs.getString(kPin).value_or(QStringLiteral("off"));
        return validPin(stored) ? stored : QStringLiteral("off");
    } catch (const std::exception& e) {
        // A damaged row is an unset one: the drawer stays shut.
        logErrorToFile(errorText(e), std::nullopt);
        return QStringLiteral("off");
    }
}

int CashDrawer::onTime() const
{
    return timeSetting(m_prefs, kOnTime, DefaultOnTime);
}

int CashDrawer::offTime() const
{
    return timeSetting(m_prefs, kOffTime, DefaultOffTime);
}

std::optional<DrawerPulse> CashDrawer::pulse() const
{
    const QString socketPin = pin();
    if (socketPin == QLatin1String("off"))
        return std::nullopt;
    return DrawerPulse{socketPin.toInt(), onTime(), offTime()};
}

void CashDrawer::set(const QString& pin, int onTime, int offTime)
{
    if (!validPin(pin))
        throw AppError(QStringLiteral("Cassetto: collegamento non valido: ") + pin);
    if (!validTime(onTime) || !validTime(offTime))
        throw AppError(QStringLiteral("Cassetto: durata dell'impulso non valida (da 1 a 255)"));
    // Read through the getters, so it holds what readers saw and not the raw rows: a stored
    // on-time of 300 counts as 25, and setting 25 is then no change.
    const auto before = std::make_tuple(this->pin(), this->onTime(), this->offTime());
    {
        // The block ends the transaction before changed() goes out, so a slot reads the new
        // values; a write that throws leaves with neither commit nor signal.
        PreferenceStore::Transaction transaction(m_prefs);
        m_prefs.setString(kPin, pin);
        m_prefs.setInt(kOnTime, onTime);
        m_prefs.setInt(kOffTime, offTime);
        transaction.commit();
    }
    if (before != std::make_tuple(pin, onTime, offTime))
        emit changed();
}

QByteArray CashDrawer::openingJob(const DrawerPulse& pulse)
{
    EscPosGenerator g(PaperSize::Mm58, CodeTable::PrinterDefault);
    g.openDrawer(pulse);
    return g.bytes();
}

QCoro::Task<> CashDrawer::open(UniversalPrinterService& printing) const
{
    // Copied before the first wait, so settings changed while the printer connects do not alter
    // this job.
    const auto drawer = pulse();
    if (!drawer)
        throw AppError(QStringLiteral("Cassetto non configurato: sceglierlo in Profilo \u2192 Configura Stampa"));
    auto service = co_await printing.connectedPrinter();
    co_await service->sendPrintData(openingJob(*drawer));
}
