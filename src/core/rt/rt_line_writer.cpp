#include "rt_line_writer.h"

#include "printing/tcp_io.h"
#include "rep_from_vat.h"

#include <QCoroTimer>
#include <QTcpSocket>
#include <cmath>

using namespace std::chrono_literals;

namespace RtLineWriter
{

QString itemLine(const QString& name, const QList<double>& prices, const std::optional<QString>& vatCode)
{
    const double first = prices.isEmpty() ? 0.0 : prices.first();
    return QStringLiteral("\"%1\"%2*%3H%4R")
        .arg(name)
        .arg(prices.size())
        .arg(std::llround(first * 100.0))
        .arg(repFromVat(vatCode));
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
        co_await TcpIo::writeAll(socket, (itemLine(name, prices, code) + QLatin1Char('\n')).toUtf8(), 10s);
        co_await QCoro::sleepFor(300ms);
    }
}
} // namespace

QCoro::Task<std::optional<QString>> writeSaleAsking(RtPrinterKind kind, QString address, quint16 port, Bucket cart,
    QHash<QString, QString> vatCodes, std::function<QCoro::Task<std::optional<QString>>()> choose)
{
    QTcpSocket socket;
    co_await TcpIo::connect(socket, address, port, 5s);
    co_await writeItems(socket, cart, vatCodes);
    const std::optional<QString> answer = co_await choose();
    std::optional<QString> line = answer;
    if (!line && kind == RtPrinterKind::Epson)
        line = QStringLiteral("k");
    if (line)
        co_await TcpIo::writeAll(socket, (*line + QLatin1Char('\n')).toUtf8(), 10s);
    co_await TcpIo::close(socket, 10s);
    co_return answer;
}

QCoro::Task<> writeSale(RtPrinterKind kind, QString address, quint16 port, Bucket cart,
    QHash<QString, QString> vatCodes, std::optional<RtPayment> payment)
{
    QTcpSocket socket;
    co_await TcpIo::connect(socket, address, port, 5s);
    co_await writeItems(socket, cart, vatCodes);
    if (const auto line = paymentLine(kind, payment))
        co_await TcpIo::writeAll(socket, (*line + QLatin1Char('\n')).toUtf8(), 10s);
    co_await TcpIo::close(socket, 10s);
}

} // namespace RtLineWriter
