#pragma once

#include "esc_pos_generator.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class PreferenceStore;

// The cash drawer on the receipt printer's drawer socket ("Cassetto" on the
// printer screen), with one owner in the application: the sale context.
// Checkout and the sale screen read it at the moment they need it; nobody
// keeps a copy.
//
//   "cashDrawer"         "off" (when unset), "2" or "5": the socket pin it hangs on
//   "cashDrawerOnTime"   pulse on-time in units of 2 ms (25 when unset)
//   "cashDrawerOffTime"  pulse off-time in units of 2 ms (250 when unset)
//
// The drawer opens with the receipt of a cash sale and from the sale
// screen's "Apri cassetto"; nothing else opens it.
class UniversalPrinterService;

class CashDrawer : public QObject
{
    Q_OBJECT
public:
    explicit CashDrawer(PreferenceStore& prefs, QObject* parent = nullptr);

    static constexpr int DefaultOnTime = 25;
    static constexpr int DefaultOffTime = 250;

    // "off", "2" or "5"; any other stored value reads as "off".
    QString pin() const;
    // 1..255; a stored value outside that reads as the default.
    int onTime() const;
    int offTime() const;
    bool enabled() const { return pulse().has_value(); }
    // The pulse that opens it, none when it is off.
    std::optional<DrawerPulse> pulse() const;

    // Writes the three settings in one transaction (AppError when the
    // store fails or a value is out of range) and emits changed() when
    // what readers see changed.
    void set(const QString& pin, int onTime, int offTime);

    // The job that opens the drawer and prints nothing.
    static QByteArray openingJob(const DrawerPulse& pulse);
    // Sends openingJob() to the receipt printer. AppError when the drawer
    // is off; the transport's failures reach the caller.
    QCoro::Task<> open(UniversalPrinterService& printing) const;

signals:
    void changed();

private:
    PreferenceStore& m_prefs;
};
