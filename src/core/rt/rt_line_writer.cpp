#include "rt_line_writer.h"

#include "net/tcp_io.h"
#include "rep_from_vat.h"

#include <QCoroTimer>
#include <QTcpSocket>
#include <cmath>

using namespace std::chrono_literals;

namespace RtLineWriter
{

QStringList itemLines(const QString& name, const QList<double>& prices, const std::optional<QString>& vatCode)
{
    QStringList lines;
    const int department = repFromVat(vatCode);
    for (const auto& run : priceRuns(prices))
        lines << QStringLiteral("\"%1\"%2*%3H%4R")
                     .arg(name)
                     .arg(run.count)
                     .arg(std::llround(run.price * 100.0))
                     .arg(department);
    return lines;
}

std::optional<QString> paymentLine(RtPrinterKind kind, std::optional<RtPayment> payment)
{
    if (!payment)
        return kind == RtPrinterKind::Epson ? std::optional<QString>(QStringLiteral("k")) : std::nullopt;
    if (*payment == RtPayment::Cash)
        return QStringLiteral("1T");
    return kind == RtPrinterKind::Epson ? QStringLiteral("3T") : QStringLiteral("2T");
}

namespace
{
QCoro::Task<> writeItems(QTcpSocket& socket, Bucket cart, QHash<QString, QString> vatCodes)
{
    for (const auto& [name, prices] : cart) {
        const auto code = vatCodes.contains(name) ? std::optional<QString>(vatCodes.value(name)) : std::nullopt;
        for (const QString& line : itemLines(name, prices, code)) {
            co_await TcpIo::writeAll(socket, (line + QLatin1Char('\n')).toUtf8(), 10s);
            co_await QCoro::sleepFor(300ms);
        }
    }
}

QCoro::Task<std::optional<QString>> fixedAnswer(std::optional<QString> answer)
{
    co_return answer;
}
} // namespace

QCoro::Task<std::optional<QString>> writeSaleAsking(RtPrinterKind kind, QString address, quint16 port, Bucket cart,
    QHash<QString, QString> vatCodes, std::function<QCoro::Task<std::optional<QString>>()> choose,
    std::function<void(const QString&)> paying, bool* connected)
{
    QTcpSocket socket;
    // Each task is made before it is awaited: GCC 12 leaks the argument
    // copies of an awaited call that fails, and a refused connection is common.
    auto connecting = TcpIo::connect(socket, address, port, 5s);
    co_await std::move(connecting);
    if (connected)
        *connected = true;
    auto writing = writeItems(socket, cart, vatCodes);
    co_await std::move(writing);
    const std::optional<QString> answer = co_await choose();
    if (answer) {
        // A printer already gone cannot print the receipt: a plain failure.
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw SocketError(socket.errorString());
        if (paying)
            paying(*answer);
    }
    if (const auto line = answer ? answer : paymentLine(kind, std::nullopt))
        co_await TcpIo::writeAll(socket, (*line + QLatin1Char('\n')).toUtf8(), 10s);
    // The printer sends no acknowledgement on this protocol: a sale whose
    // bytes all left and whose connection closed cleanly counts as printed,
    // unless the caller asks the printer afterwards ("epson" can be asked).
    co_await TcpIo::close(socket, 10s);
    co_return answer;
}

QCoro::Task<> writeSale(RtPrinterKind kind, QString address, quint16 port, Bucket cart,
    QHash<QString, QString> vatCodes, std::optional<RtPayment> payment)
{
    // The payment is known beforehand: its line is the answer.
    const std::optional<QString> answer = payment ? paymentLine(kind, payment) : std::nullopt;
    const std::function<QCoro::Task<std::optional<QString>>()> choose = [answer] { return fixedAnswer(answer); };
    auto writing = writeSaleAsking(kind, address, port, cart, vatCodes, choose);
    co_await std::move(writing);
}

} // namespace RtLineWriter
