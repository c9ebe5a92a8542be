/*
 * Drives the RT printer by connecting, sending one numbered frame and reading until the printer
 * closes, once per command. Receipts are sequences of such commands, each awaited before the next
 * starts. The fiscal job asks for the status first and hands its items to the non-fiscal job when
 * the printer does not report service. Both jobs hold a failure until their try block is left,
 * then send the cancel command. The frame counter is shared by all commands of one object.
 */
#include "epson_fiscal_printer.h"

#include "common/app_error.h"
#include "common/fixed.h"
#include "net/tcp_io.h"
#include "rt_settings.h"
#include "storage/error_log.h"

#include <QCoroTimer>
#include <QDebug>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace std::chrono_literals;

// Static, so a change applies to every printer object. This limit bounds the writing of the frame
// as well as the connecting.
std::chrono::milliseconds EpsonFiscalPrinter::connectTimeout = 5s;
std::chrono::milliseconds EpsonFiscalPrinter::answerTimeout = 10s;

EpsonFiscalPrinter::EpsonFiscalPrinter(QHostAddress address, quint16 port)
    : m_address(std::move(address))
    , m_port(port)
{
}

QByteArray EpsonFiscalPrinter::buildFrame(const QString& command)
{
    const QByteArray number = QByteArray::number(m_counter).rightJustified(2, '0');
    // After 99 the counter returns to 1, so the number stays two digits wide and 00 is not used.
    m_counter = m_counter == 99 ? 1 : m_counter + 1;
    const QByteArray body = number + 'E' + command.toLatin1();
    int sum = 0;
    for (char c : body)
        sum += quint8(c);
    // The checksum is the byte sum of counter, "E" and command, modulo 100. For counter 1 and
    // command "1088" the body "01E1088" sums to 375, so "75" follows it.
    return '\x02' + body + QByteArray::number(sum % 100).rightJustified(2, '0') + '\x03';
}

QCoro::Task<QString> EpsonFiscalPrinter::sendCommand(QString command, bool* connected)
{
    QTcpSocket socket;
    co_await TcpIo::connect(socket, m_address.toString(), m_port, connectTimeout);
    if (connected)
        *connected = true;
    try {
        // The frame is built only after connecting, so a refused connection uses up no counter
        // value.
        co_await TcpIo::writeAll(socket, buildFrame(command), connectTimeout);
    } catch (const SocketError&) {
        // A printer that hangs up before taking the frame gives no answer.
        if (socket.error() != QAbstractSocket::RemoteHostClosedError)
            throw;
        co_return QString();
    }
    // One frame is all this connection carries, so sending ends before the answer is read.
    TcpIo::shutdownSend(socket);
    const QByteArray answer = co_await TcpIo::readUntilClosed(socket, answerTimeout);
    // ASCII, leniently: bytes above 127 keep their Latin-1 reading.
    co_return QString::fromLatin1(answer);
}

bool EpsonFiscalPrinter::isRtInServizio(const QString& answer)
{
    // The lazy group stops at the first ETX after "1074", so later frames in the same answer stay
    // out of the status. An empty answer does not match and counts as not in service.
    static const QRegularExpression re(QStringLiteral("1074(.*?)[\\x03]"));
    const auto match = re.match(answer);
    if (!match.hasMatch())
        return false;
    const QString status = match.captured(1);
    if (status.size() < 3)
        return false;
    return status.startsWith(QLatin1String("000")) || status.startsWith(QLatin1String("001"));
}

QString EpsonFiscalPrinter::cleanDescription(const QString& text)
{
    QString out;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (*it == QChar(0x20ac))
            out += QLatin1String("EUR");
        else if (it->unicode() >= 0x20 && it->unicode() <= 0x7e)
            out += *it;
        else if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            out += QLatin1Char('?'); // one mark for the whole character
            ++it;
        } else
            out += QLatin1Char('?');
    }
    return out;
}

QCoro::Task<> EpsonFiscalPrinter::cancelAfterFailure(std::exception_ptr failure)
{
    // Rethrowing is how the message is obtained from the stored exception.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Scontrino RT annullato: ") + errorText(e), std::nullopt);
    }
    co_await sendCommand(QStringLiteral("1088"));
}

QCoro::Task<> EpsonFiscalPrinter::printSmartReceiptFull(QList<ReceiptItem> items)
{
    // A coroutine cannot use co_await inside a catch handler, so the exception is stored and the
    // cancel is sent after the block.
    std::exception_ptr failure;
    try {
        const QString status = co_await sendCommand(QStringLiteral("1074"));
        if (!isRtInServizio(status)) {
            // This job handles its own failures. Only a failure of its cancel arrives in the catch
            // below, which then tries the cancel once more.
            co_await printGestionaleReceiptFromItems(items);
            co_return;
        }
        // The same command that cancels after a failure also goes out ahead of the first item.
        co_await sendCommand(QStringLiteral("1088"));
        co_await QCoro::sleepFor(300ms);
        co_await sendCommand(QStringLiteral("1085"));
        co_await QCoro::sleepFor(300ms);
        for (const auto& item : items) {
            // Two coffees at 1.20 in department 1, described as "Caffè", become
            // "1080;1*Caff?*120*2".
            co_await sendCommand(QStringLiteral("1080;%1*%2*%3*%4")
                                     .arg(item.department)
                                     .arg(cleanDescription(item.description))
                                     .arg(item.unitPriceCents)
                                     .arg(item.quantity));
            co_await QCoro::sleepFor(200ms);
        }
        // The fixed discount is 100 cents, the same 1.00 EUR that the non-fiscal document
        // subtracts.
        co_await sendCommand(QStringLiteral("1082;1*SCONTO*100"));
        co_await QCoro::sleepFor(200ms);
        co_await sendCommand(QStringLiteral("1086"));
        co_await sendCommand(QStringLiteral("1084;0"));
        co_await sendCommand(QStringLiteral("1034;1;") + RtSettings::testQrUrl() + QStringLiteral(";3;2;3"));
        co_await QCoro::sleepFor(300ms);
        co_await sendCommand(QStringLiteral("1087"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await cancelAfterFailure(failure);
}

QCoro::Task<> EpsonFiscalPrinter::printGestionaleReceiptFromItems(QList<ReceiptItem> items)
{
    std::exception_ptr failure;
    try {
        // The sum stays in whole cents and is divided only for printing, so no rounding builds up
        // over the lines.
        qint64 total = 0;
        for (const auto& item : items)
            total += item.unitPriceCents * item.quantity;
        co_await sendCommand(QStringLiteral("1063;01"));
        co_await sendCommand(QStringLiteral("1064;01DOCUMENTO NON FISCALE"));
        for (const auto& item : items) {
            co_await sendCommand(QStringLiteral("1064;01;1;%1 (%2 x %3 EUR)")
                                     .arg(cleanDescription(item.description))
                                     .arg(item.quantity)
                                     .arg(toFixed(item.unitPriceCents / 100.0, 2)));
            co_await QCoro::sleepFor(100ms);
        }
        co_await sendCommand(QStringLiteral("1064;01;1;DISCOUNT: -1.00 EUR"));
        // Two items at 120 cents and one at 150 give 390; less the discount of 100, the line reads
        // "TOTAL: 2.90 EUR".
        co_await sendCommand(
            QStringLiteral("1064;01;1;TOTAL: ") + toFixed((total - 100) / 100.0, 2) + QStringLiteral(" EUR"));
        co_await sendCommand(QStringLiteral("1064;01;1;PAYMENT: CASH"));
        co_await sendCommand(QStringLiteral("1064;01;1;NON FISCALE"));
        co_await sendCommand(QStringLiteral("1065;01"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await cancelAfterFailure(failure);
}
