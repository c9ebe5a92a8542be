#pragma once

#include "esc_pos_generator.h"
#include "printable_documents.h"

#include <QCoroTask>
#include <QDate>
#include <memory>
#include <nlohmann/json.hpp>

class PreferenceStore;
class PrinterService;
class PrinterSettings;
class PrintTap;
class RtSettings;
class SecureStore;

// The ESC/POS documents of the shop. Every operation is one whole job: it
// obtains the transport, connects, builds all the bytes and sends them at
// once, so a failure prints nothing. One object, in the app context, for the
// life of the application: a job started by a page that closes still ends.
class UniversalPrinterService
{
public:
    UniversalPrinterService(
        PreferenceStore& prefs, SecureStore& secure, PrinterSettings& printer, RtSettings& rt, PrintTap& tap);

    // The paper copy of a document accepted by the portal. elementiContabili
    // is the portal's list of accounting lines. With a drawer pulse the
    // job opens the cash drawer as it starts printing (a cash sale at the
    // counter; never a reprint).
    QCoro::Task<> printAutomaticallyESC(std::optional<QString> lotteryCode, nlohmann::ordered_json elementiContabili,
        QString paymentDescription, PrintableReceipt receipt, double rounding, double amountPaid,
        std::optional<DrawerPulse> drawer = std::nullopt);
    // The temporary document of a sale in the unsent queue, opening the
    // drawer as above when given a pulse.
    QCoro::Task<> printAutomaticallyResoconto(
        QString paymentDescription, PrintableUnsentReceipt receipt, std::optional<DrawerPulse> drawer = std::nullopt);
    // The running day's summary; with the RT printer in use the RT printer
    // is asked for its report instead.
    QCoro::Task<> printRiepilogoESC();
    // An archived day's summary ({"payments", "vatCodes", "total"}).
    QCoro::Task<> printRiepilogoForDay(QDate day, nlohmann::ordered_json summary);

    // The transport of the printer settings, connected.
    QCoro::Task<std::unique_ptr<PrinterService>> connectedPrinter();
    PrinterSettings& settings() const { return m_printer; }
    PaperSize documentPaper() const;
    QCoro::Task<ShopHeading> readShopHeading();
    static QCoro::Task<ShopHeading> readShopHeading(SecureStore& secure);
    QCoro::Task<> addHeading(EscPosGenerator& g);

    // Building blocks, also used by the jobs above.
    static QString formatAmount(double value);
    static QString formatDocumentDate(const QString& iso);
    // paper: the stored width ("58", "80"), which chooses the closing text.
    static void addDocumentBody(EscPosGenerator& g, const QString& paper, const std::optional<QString>& lotteryCode,
        const nlohmann::ordered_json& elementiContabili, const QString& paymentDescription,
        const PrintableReceipt& receipt, double rounding, double amountPaid);
    static void addResocontoBody(
        EscPosGenerator& g, const QString& paymentDescription, const PrintableUnsentReceipt& receipt);
    // cashRounding: the day's cash rounding, printed after the payments
    // when it is not zero.
    static void addDailySummary(
        EscPosGenerator& g, QDate day, const DailyDetails& details, double total, double cashRounding = 0.0);

private:
    PreferenceStore& m_prefs;
    SecureStore& m_secure;
    PrinterSettings& m_printer;
    RtSettings& m_rt;
    PrintTap& m_tap;
};
