#pragma once

#include "esc_pos_generator.h"
#include "printable_documents.h"

#include <QCoroTask>
#include <QDate>
#include <nlohmann/json.hpp>

// The ESC/POS documents of the shop. Every operation is one whole job: it
// obtains the transport, connects, builds all the bytes and sends them at
// once, so a failure prints nothing.
class UniversalPrinterService
{
public:
    // The paper copy of a document accepted by the portal. elementiContabili
    // is the portal's list of accounting lines. With a drawer pulse the
    // job opens the cash drawer as it starts printing (a cash sale at the
    // counter; never a reprint).
    static QCoro::Task<> printAutomaticallyESC(std::optional<QString> lotteryCode,
        nlohmann::ordered_json elementiContabili, QString paymentDescription, PrintableReceipt receipt, double rounding,
        double amountPaid, std::optional<DrawerPulse> drawer = std::nullopt);
    // The temporary document of a sale in the unsent queue, opening the
    // drawer as above when given a pulse.
    static QCoro::Task<> printAutomaticallyResoconto(
        QString paymentDescription, PrintableUnsentReceipt receipt, std::optional<DrawerPulse> drawer = std::nullopt);
    // The running day's summary; with the RT printer in use the RT printer
    // is asked for its report instead.
    static QCoro::Task<> printRiepilogoESC();
    // An archived day's summary ({"payments", "vatCodes", "total"}).
    static QCoro::Task<> printRiepilogoForDay(QDate day, nlohmann::ordered_json summary);

    // Building blocks, also used by the jobs above.
    static PaperSize documentPaper();
    static QString formatAmount(double value);
    static QString formatDocumentDate(const QString& iso);
    static QCoro::Task<ShopHeading> readShopHeading();
    static QCoro::Task<> addHeading(EscPosGenerator& g);
    static void addDocumentBody(EscPosGenerator& g, const std::optional<QString>& lotteryCode,
        const nlohmann::ordered_json& elementiContabili, const QString& paymentDescription,
        const PrintableReceipt& receipt, double rounding, double amountPaid);
    static void addResocontoBody(
        EscPosGenerator& g, const QString& paymentDescription, const PrintableUnsentReceipt& receipt);
    // cashRounding: the day's cash rounding, printed after the payments
    // when it is not zero.
    static void addDailySummary(
        EscPosGenerator& g, QDate day, const DailyDetails& details, double total, double cashRounding = 0.0);
};
