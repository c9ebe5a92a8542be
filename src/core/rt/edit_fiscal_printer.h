#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <optional>

// The "edit" RT printer, reached over the line protocol for its fiscal close.
class EditFiscalPrinter
{
public:
    explicit EditFiscalPrinter(QHostAddress address, quint16 port = 8000);

    // Sends the fiscal close "1F" and waits at most 5 s for the printer to
    // close the connection. Never fails: problems are logged as
    // "Error sending command: ..." and handed back so the close can show
    // them; none when the printer took it. Ends with a 300 ms pause. When
    // given, *connected tells whether the connection was made, so the close
    // may have arrived even when a problem is handed back.
    QCoro::Task<std::optional<QString>> sendRawCommand(bool* connected = nullptr);

private:
    QHostAddress m_address;
    quint16 m_port;
};
