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

EpsonFiscalPrinter::EpsonFiscalPrinter(QHostAddress address, quint16 port, Timeouts timeouts)
    : m_address(std::move(address))
    , m_port(port)
    , m_timeouts(timeouts)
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
    co_await TcpIo::connect(socket, m_address.toString(), m_port, m_timeouts.connect);
    if (connected)
        *connected = true;
    try {
        co_await TcpIo::writeAll(socket, buildFrame(command), m_timeouts.connect);
    } catch (const SocketError&) {
        // A printer that hangs up before taking the frame gives no answer.
        if (socket.error() != QAbstractSocket::RemoteHostClosedError)
            throw;
        co_return QString();
    }
    TcpIo::shutdownSend(socket);
    const QByteArray answer = co_await TcpIo::readUntilClosed(socket, m_timeouts.answer);
    // ASCII, leniently: bytes above 127 keep their Latin-1 reading.
    co_return QString::fromLatin1(answer);
}

namespace
{
AppError badAnswer(const QString& what, const QByteArray& raw)
{
    // The bytes as they came, for the log: the printer's own texts are ASCII.
    const QByteArray shown = raw.left(48).toHex(' ');
    return AppError(QStringLiteral("Risposta non valida dalla stampante RT (%1): %2%3")
                        .arg(what, QString::fromLatin1(shown), raw.size() > 48 ? QStringLiteral(" …") : QString()));
}

int checkOf(const QByteArray& bytes)
{
    int sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    return sum % 100;
}

bool digits(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

EpsonAnswer EpsonFiscalPrinter::checkAnswer(const QByteArray& raw, int counter)
{
    // STX NN S LLL data KK ETX: ten bytes around the data.
    constexpr qsizetype kFrame = 10;
    if (raw.isEmpty())
        throw AppError(QStringLiteral("Nessuna risposta dalla stampante RT"));
    if (raw.at(0) != '\x02')
        throw badAnswer(QStringLiteral("non inizia con STX"), raw);
    if (raw.size() < kFrame || raw.back() != '\x03')
        throw badAnswer(QStringLiteral("incompleta"), raw);
    const QByteArray lengthField = raw.mid(4, 3);
    if (!digits(lengthField))
        throw badAnswer(QStringLiteral("lunghezza illeggibile"), raw);
    if (raw.size() != kFrame + lengthField.toInt())
        throw badAnswer(QStringLiteral("lunghezza errata"), raw);
    const QByteArray body = raw.mid(1, raw.size() - 4); // NN S LLL data
    const QByteArray check = raw.mid(raw.size() - 3, 2);
    if (!digits(check) || check.toInt() != checkOf(body))
        throw badAnswer(QStringLiteral("controllo errato"), raw);
    if (body.left(2) != QByteArray::number(counter).rightJustified(2, '0'))
        throw badAnswer(QStringLiteral("numero di comando errato"), raw);
    const QByteArray data = body.mid(6);
    if (data.contains('\x02') || data.contains('\x03'))
        throw badAnswer(QStringLiteral("più di una risposta"), raw);
    return EpsonAnswer{QChar::fromLatin1(body.at(2)), QString::fromLatin1(data)};
}

QCoro::Task<EpsonAnswer> EpsonFiscalPrinter::command(QString command, bool* connected)
{
    const int counter = m_counter;
    auto sending = sendCommand(command, connected);
    const QString answer = co_await std::move(sending);
    co_return checkAnswer(answer.toLatin1(), counter);
}

QCoro::Task<EpsonAnswer> EpsonFiscalPrinter::carryOut(QString command)
{
    auto asking = this->command(command);
    const EpsonAnswer answer = co_await std::move(asking);
    if (!answer.done())
        throw AppError(
            QStringLiteral("La stampante RT ha rifiutato il comando %1 (stato %2)").arg(command, answer.status));
    co_return answer;
}

bool EpsonFiscalPrinter::inService(const EpsonAnswer& status)
{
    return status.done() && isRtInServizio(status.data + QChar(0x03));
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
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Scontrino RT annullato: ") + errorText(e), std::nullopt);
    }
    // The cancel is a courtesy to the printer: what the caller must hear is
    // the failure that made it.
    try {
        auto cancelling = carryOut(QStringLiteral("1088"));
        co_await std::move(cancelling);
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Annullamento dello scontrino RT non riuscito: ") + errorText(e), std::nullopt);
    }
    std::rethrow_exception(failure);
}

// One command of a document and the pause the printer is given after it.
struct EpsonFiscalPrinter::Step {
    QString command;
    std::chrono::milliseconds pause{0};
};

QCoro::Task<> EpsonFiscalPrinter::runSteps(QList<Step> steps)
{
    std::exception_ptr failure;
    try {
        for (const Step& step : steps) {
            // Each task is made before it is awaited: GCC 12 leaks the
            // argument copies of an awaited call that fails.
            auto carrying = carryOut(step.command);
            co_await std::move(carrying);
            if (step.pause.count() > 0)
                co_await QCoro::sleepFor(step.pause);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto cancelling = cancelAfterFailure(failure);
        co_await std::move(cancelling);
    }
}

QCoro::Task<> EpsonFiscalPrinter::printSmartReceiptFull(QList<ReceiptItem> items)
{
    std::exception_ptr failure;
    bool inServizio = false;
    try {
        auto asking = carryOut(QStringLiteral("1074"));
        inServizio = inService(co_await std::move(asking));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto cancelling = cancelAfterFailure(failure);
        co_await std::move(cancelling);
    }
    if (!inServizio) {
        auto printing = printGestionaleReceiptFromItems(items);
        co_await std::move(printing);
        co_return;
    }
    QList<Step> steps{{QStringLiteral("1088"), 300ms}, {QStringLiteral("1085"), 300ms}};
    for (const auto& item : items)
        steps.append({QStringLiteral("1080;%1*%2*%3*%4")
                          .arg(item.department)
                          .arg(cleanDescription(item.description))
                          .arg(item.unitPriceCents)
                          .arg(item.quantity),
            200ms});
    steps.append({{QStringLiteral("1082;1*SCONTO*100"), 200ms}, {QStringLiteral("1086")}, {QStringLiteral("1084;0")},
        {QStringLiteral("1034;1;") + RtSettings::testQrUrl() + QStringLiteral(";3;2;3"), 300ms},
        {QStringLiteral("1087")}});
    auto running = runSteps(steps);
    co_await std::move(running);
}

QCoro::Task<> EpsonFiscalPrinter::printGestionaleReceiptFromItems(QList<ReceiptItem> items)
{
    qint64 total = 0;
    for (const auto& item : items)
        total += item.unitPriceCents * item.quantity;
    QList<Step> steps{{QStringLiteral("1063;01")}, {QStringLiteral("1064;01DOCUMENTO NON FISCALE")}};
    for (const auto& item : items)
        steps.append({QStringLiteral("1064;01;1;%1 (%2 x %3 EUR)")
                          .arg(cleanDescription(item.description))
                          .arg(item.quantity)
                          .arg(toFixed(item.unitPriceCents / 100.0, 2)),
            100ms});
    steps.append({{QStringLiteral("1064;01;1;DISCOUNT: -1.00 EUR")},
        {QStringLiteral("1064;01;1;TOTAL: ") + toFixed((total - 100) / 100.0, 2) + QStringLiteral(" EUR")},
        {QStringLiteral("1064;01;1;PAYMENT: CASH")}, {QStringLiteral("1064;01;1;NON FISCALE")},
        {QStringLiteral("1065;01")}});
    auto running = runSteps(steps);
    co_await std::move(running);
}
