#pragma once

#include "receipt_item.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <chrono>

// The framed command protocol of the RT printer: one TCP connection per
// command, frames numbered 01..99. One object serves one task; it must stay
// alive until the task's coroutine has finished.
class EpsonFiscalPrinter
{
public:
    explicit EpsonFiscalPrinter(QHostAddress address, quint16 port = 9100);

    // STX, counter, "E", command, checksum, ETX; takes one counter value.
    QByteArray buildFrame(const QString& command);
    int counter() const { return m_counter; }

    // Sends one command and returns everything the printer answered until it
    // closed the connection. Connect and answer are bounded; a time-out fails
    // like any connection error. When given, *connected tells afterwards
    // whether the connection was made, so the command may have arrived.
    QCoro::Task<QString> sendCommand(QString command, bool* connected = nullptr);

    // The test receipt; falls back to a non-fiscal document when the printer
    // is not in service. A failure of any step cancels with "1088" and is
    // only logged; a failure of that cancel reaches the caller.
    QCoro::Task<> printSmartReceiptFull(QList<ReceiptItem> items);
    QCoro::Task<> printGestionaleReceiptFromItems(QList<ReceiptItem> items);

    // Whether the answer to "1074" reports the printer in service.
    static bool isRtInServizio(const QString& answer);
    // "€" as "EUR", anything outside printable ASCII as "?".
    static QString cleanDescription(const QString& text);

    static std::chrono::milliseconds connectTimeout;
    static std::chrono::milliseconds answerTimeout;

private:
    QCoro::Task<> cancelAfterFailure(std::exception_ptr failure);

    QHostAddress m_address;
    quint16 m_port;
    int m_counter = 1;
};
