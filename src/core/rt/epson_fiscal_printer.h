#pragma once

#include "receipt_item.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <chrono>

// The printer's answer to one framed command. On the wire it is one frame:
//   STX, the counter NN of the command answered, the status S, the length LLL
//   of the data (three digits), the data, the check KK, ETX
// where S is "0" when the command was carried out and any other character
// when the printer refused it (the character is its reason), and KK is the
// sum of the character codes of NN, S, LLL and the data, modulo 100, as two
// digits. The frame is the whole answer: nothing before its STX or after its ETX.
struct EpsonAnswer {
    QChar status;
    QString data;
    bool done() const { return status == QLatin1Char('0'); }
};

// The bounds of each framed command: the connection and the frame's write,
// then the whole answer.
struct EpsonTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(5)};
    std::chrono::milliseconds answer{std::chrono::seconds(10)};
};

// The framed command protocol of the RT printer: one TCP connection per
// command, frames numbered 01..99. One object serves one task; it must stay
// alive until the task's coroutine has finished.
class EpsonFiscalPrinter
{
public:
    using Timeouts = EpsonTimeouts;

    explicit EpsonFiscalPrinter(QHostAddress address, quint16 port = 9100, Timeouts timeouts = {});

    // STX, counter, "E", command, checksum, ETX; takes one counter value.
    QByteArray buildFrame(const QString& command);
    int counter() const { return m_counter; }

    // Sends one command and returns everything the printer answered until it
    // closed the connection. Connect and answer are bounded; a time-out fails
    // like any connection error. When given, *connected tells afterwards
    // whether the connection was made, so the command may have arrived.
    QCoro::Task<QString> sendCommand(QString command, bool* connected = nullptr);
    // sendCommand with its answer checked against the frame: an empty answer,
    // or one that does not check, fails with an AppError that says which
    // ("Nessuna risposta dalla stampante RT", "Risposta non valida dalla
    // stampante RT (...)"). A refusal is a valid answer: see done().
    QCoro::Task<EpsonAnswer> command(QString command, bool* connected = nullptr);
    // command() for a command that must be carried out: a refusal fails too.
    QCoro::Task<EpsonAnswer> carryOut(QString command);
    // The answer to the command sent with that counter, checked (see EpsonAnswer).
    static EpsonAnswer checkAnswer(const QByteArray& raw, int counter);
    // A checked answer to "1074" that reports the printer in service.
    static bool inService(const EpsonAnswer& status);

    // The test receipt; falls back to a non-fiscal document when the printer
    // is not in service. Every answer is checked: a step that fails, gets no
    // answer, an answer that does not check or a refusal cancels with "1088"
    // and then reaches the caller (the cancel's own failure is only logged),
    // so a test never reports success on a printer that did not take it.
    QCoro::Task<> printSmartReceiptFull(QList<ReceiptItem> items);
    QCoro::Task<> printGestionaleReceiptFromItems(QList<ReceiptItem> items);

    // Whether the answer to "1074" reports the printer in service.
    static bool isRtInServizio(const QString& answer);
    // "€" as "EUR", anything outside printable ASCII as "?".
    static QString cleanDescription(const QString& text);

private:
    struct Step;
    // The commands in order, each carried out; a failure cancels (see above).
    QCoro::Task<> runSteps(QList<Step> steps);
    QCoro::Task<> cancelAfterFailure(std::exception_ptr failure);

    QHostAddress m_address;
    quint16 m_port;
    Timeouts m_timeouts;
    int m_counter = 1;
};
