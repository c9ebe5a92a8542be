#pragma once

#include "takings/transaction_service.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

enum class RtPrinterKind { Epson, Edit };
enum class RtPayment { Cash, Card };

// The line protocol of RT sales: one text line per cart entry,
// "\"name\"N*centsHdeptR", then the payment line.
namespace RtLineWriter
{
// One line per run of equal unit prices of the cart entry, in cart order, so
// the printer certifies what the customer pays.
QStringList itemLines(const QString& name, const QList<double>& prices, const std::optional<QString>& vatCode);
// "1T" for cash; card "3T" ("epson") or "2T" ("edit"); without a choice "k"
// on "epson" and nothing on "edit".
std::optional<QString> paymentLine(RtPrinterKind kind, std::optional<RtPayment> payment);

// Writes one sale over one connection, 300 ms after each item line, and
// closes it; nothing is read back. Socket failures (bounded) reach the caller.
QCoro::Task<> writeSale(RtPrinterKind kind, QString address, quint16 port, Bucket cart,
    QHash<QString, QString> vatCodes, std::optional<RtPayment> payment);

// The same with the payment asked while the connection is open: after the
// item lines, choose() gives the answer ("1T", "2T", "3T", or none), which is
// written as the payment line ("k" on "epson" without an answer, nothing on
// "edit"). paying(answer), when given, runs just before an answer's payment
// line goes out, once the connection is known to be still up: from there on
// the receipt may be printed; a throw stops the sale before its payment.
// Returns the answer. When given, *connected tells afterwards whether the
// connection was made.
QCoro::Task<std::optional<QString>> writeSaleAsking(RtPrinterKind kind, QString address, quint16 port, Bucket cart,
    QHash<QString, QString> vatCodes, std::function<QCoro::Task<std::optional<QString>>()> choose,
    std::function<void(const QString&)> paying = {}, bool* connected = nullptr);
} // namespace RtLineWriter
