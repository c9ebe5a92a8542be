#pragma once

// What the sale benchmarks share: a receipt printer on loopback, a checkout
// screen that always pays cash, and a timer from "Scontrino" to the receipt
// bytes at the printer.
#include "catalogue/catalogue.h"
#include "sales/checkout_ui.h"
#include "storage/preference_store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace bench
{
// A receipt printer on loopback: a job is complete when the sender closes.
class PrinterSink
{
public:
    PrinterSink()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto* bytes = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, bytes] { *bytes += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, &m_server, [this, s, bytes] {
                    *bytes += s->readAll();
                    last = *bytes;
                    delete bytes;
                    s->deleteLater();
                    ++jobs;
                    if (onJob)
                        onJob();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Makes this sink the till's receipt printer.
    void becomeThePrinter(PreferenceStore& prefs) const
    {
        qputenv("LIRENZA_PRINTER_PORT", QByteArray::number(port()));
        prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
    }
    int jobs = 0;
    QByteArray last;
    std::function<void()> onJob;

private:
    QTcpServer m_server;
};

class CashUi : public CheckoutUi
{
public:
    int errors = 0;
    QCoro::Task<std::optional<QString>> choosePayment() override { co_return QStringLiteral("PC"); }
    QCoro::Task<std::optional<QString>> chooseRtPayment(QString, double) override { co_return std::nullopt; }
    void showMessage(const QString& text, bool error) override
    {
        if (!error)
            return;
        ++errors;
        std::fprintf(stderr, "checkout: %s\n", qPrintable(text));
    }
    void focusBarcode() override { }
};

// Runs the operation and waits until the printer has one more job (at most
// 30 s); milliseconds from the start.
inline double timedUntilPrinted(PrinterSink& printer, const std::function<QCoro::Task<>()>& operation)
{
    const int before = printer.jobs;
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    printer.onJob = [&] {
        if (printer.jobs > before)
            loop.quit();
    };
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    auto runner = [](std::function<QCoro::Task<>()> op) -> QCoro::Task<> {
        try {
            auto task = op();
            co_await std::move(task);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
    };
    auto running = runner(operation);
    if (printer.jobs == before)
        loop.exec();
    printer.onJob = nullptr;
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace bench
