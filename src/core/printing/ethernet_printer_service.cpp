/*
 * Sends one print job over its own TCP connection and turns socket errors and the printer's status
 * answer into exceptions. transmit() does all the network work in order: connect, write, read the
 * status if asked to, close. A failed connection gives an AppError; a broken write or an
 * unsatisfactory status gives a PrintFailure. Members are read again after suspension points, so
 * the service must outlive the task it returned.
 */
#include "ethernet_printer_service.h"

#include "common/app_error.h"
#include "net/tcp_io.h"
#include "printer_status.h"
#include "printing_log.h"

#include <QDebug>
#include <QTcpSocket>

using namespace std::chrono_literals;

namespace
{
QString hex(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QStringLiteral("nessun byte") : QString::fromLatin1(bytes.toHex(' '));
}

// transmit() checks for Ready before calling, so here Ready only shares the generic failure with
// Error.
PrintFailure failureOf(PrinterStatus::Condition condition)
{
    switch (condition) {
    case PrinterStatus::Condition::PaperOut:
        return PrintFailure(PrintFailure::Kind::PaperOut, QStringLiteral("Stampante senza carta"));
    case PrinterStatus::Condition::CoverOpen:
        return PrintFailure(PrintFailure::Kind::CoverOpen, QStringLiteral("Coperchio della stampante aperto"));
    case PrinterStatus::Condition::Error:
    case PrinterStatus::Condition::Ready:
        break;
    }
    return PrintFailure(PrintFailure::Kind::PrinterError, QStringLiteral("La stampante segnala un errore"));
}
} // namespace

EthernetPrinterService::EthernetPrinterService(QString address, quint16 port)
    : EthernetPrinterService(std::move(address), port, StatusCheck{})
{
}

EthernetPrinterService::EthernetPrinterService(QString address, quint16 port, StatusCheck status)
    : m_address(std::move(address))
    , m_port(port)
    , m_status(status)
{
}

QCoro::Task<> EthernetPrinterService::connectToPrinter()
{
    // Nothing is opened here: the socket belongs to transmit(), so an unreachable printer shows up
    // there.
    qCDebug(lcPrinting).noquote() << "Attempting to connect to printer at"
                                  << QStringLiteral("%1:%2").arg(m_address).arg(m_port);
    co_return;
}

QCoro::Task<> EthernetPrinterService::transmit(QByteArray data)
{
    const QString peer = QStringLiteral("%1:%2").arg(m_address).arg(m_port);
    // Lives in the coroutine's frame, so it survives the suspensions and is destroyed on every way
    // out, throws included.
    QTcpSocket socket;
    try {
        auto connecting = TcpIo::connect(socket, m_address, m_port, 3s);
        co_await std::move(connecting);
    } catch (const SocketError& e) {
        throw AppError(QStringLiteral("Failed to send data to printer: ") + e.text());
    }
    try {
        // Writing and closing are bounded too; a printer that stops reading
        // must not hold the job forever.
        // Each task in its own statement: a temporary inside a co_await
        // operand is destroyed twice by GCC 12.
        const QByteArray bytes = m_status.enabled ? data + PrinterStatus::request() : data;
        // The status request sits behind the job's last byte in the same buffer, so one write and
        // one 10 s limit cover both.
        auto writing = TcpIo::writeAll(socket, bytes, 10s);
        co_await std::move(writing);
    } catch (const SocketError& e) {
        throw PrintFailure(PrintFailure::Kind::Interrupted,
            QStringLiteral("Stampa interrotta: la connessione con la stampante %1 si è chiusa prima della fine (%2)")
                .arg(peer, e.text()));
    }
    if (m_status.enabled) {
        // TCP takes bytes that land in the printer's buffers whether it
        // prints them or not; only its answer tells that the job arrived.
        QByteArray answer;
        try {
            auto reading = TcpIo::readAtLeast(socket, PrinterStatus::AnswerSize, m_status.timeout);
            answer = co_await std::move(reading);
        } catch (const SocketTimeout& e) {
            // A timeout gets its own kind, NoAnswer; other socket errors go on to the size check
            // below and end as Interrupted.
            throw PrintFailure(PrintFailure::Kind::NoAnswer,
                QStringLiteral("La stampante %1 non ha risposto alla richiesta di stato (%2)").arg(peer, e.text()));
        } catch (const SocketError&) {
            answer.clear(); // the connection failed: no answer came
        }
        // Covers both a failed read, emptied above, and an answer that ended early. Past this
        // point there are at least AnswerSize bytes.
        if (answer.size() < PrinterStatus::AnswerSize)
            throw PrintFailure(PrintFailure::Kind::Interrupted,
                QStringLiteral("Stampa interrotta: la stampante %1 ha chiuso la connessione senza rispondere (%2)")
                    .arg(peer, hex(answer)));
        // The printer answered after the whole job: it has it, whatever the
        // close does.
        try {
            auto closing = TcpIo::close(socket, 10s);
            co_await std::move(closing);
        } catch (const SocketError& e) {
            qCDebug(lcPrinting).noquote() << "Chiusura della connessione con la stampante:" << e.text();
        }
        // The read may return more than was asked for; only the first AnswerSize bytes are judged,
        // while the message below shows them all.
        const auto condition = PrinterStatus::read(answer.left(PrinterStatus::AnswerSize));
        if (!condition)
            throw PrintFailure(PrintFailure::Kind::BadAnswer,
                QStringLiteral("Risposta di stato della stampante %1 non valida: %2").arg(peer, hex(answer)));
        // The job fails here although the printer already has its bytes, so part of it may be on
        // paper.
        if (*condition != PrinterStatus::Condition::Ready)
            throw failureOf(*condition);
    } else {
        // With no status answer, the close is the last step that can report trouble, so its
        // failure fails the job instead of just being logged.
        try {
            auto closing = TcpIo::close(socket, 10s);
            co_await std::move(closing);
        } catch (const SocketError& e) {
            throw AppError(QStringLiteral("Failed to send data to printer: ") + e.text());
        }
    }
    qCDebug(lcPrinting).noquote() << "Print data sent to" << peer;
}
