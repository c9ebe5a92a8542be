#pragma once

#include "portal_simulator.h"

#include <QHostAddress>
#include <QObject>
#include <memory>

namespace PortalSim
{

// Plain HTTP control of a running simulator's fault switches, so a person
// using the application can make the portal refuse, hang or answer late.
// It listens on 127.0.0.1 only and refuses requests made by web pages
// (an Origin header) or addressed to another host name.
//
//   GET  /admin/state            the switches, held answers, documents, requests
//   POST /admin/<switch>         body: the value as JSON (true, false, 2)
//   POST /admin/release          sends the answers held by holdAfterAccept
//   POST /admin/reset            every switch back to off
//   POST /admin/advanceInvoices  moves every transmitted invoice one state on
//   POST /admin/invoiceNumbers   body: the numbers listed besides those put
//   POST /admin/seedReceived     body: n received invoices (sample files)
//   POST /admin/seedTransmitted  body: n transmitted invoices for the monitoring
//
// Each answer is the state as JSON, or {"error": text} with 400, 403 or 404.
class AdminServer : public QObject
{
    Q_OBJECT
public:
    explicit AdminServer(PortalSimulator& simulator, QObject* parent = nullptr);
    ~AdminServer() override;

    // Listens on 127.0.0.1 (port 0: any free port). Returns false with
    // errorString() set when it cannot.
    bool start(quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const;
    // "http://127.0.0.1:<port>".
    QString url() const;
    QString errorString() const { return m_error; }

private:
    Response handle(const Request& request);
    Json state() const;
    QString seedInvoices(const QByteArray& name, const QByteArray& body);
    QString seedInvoiceFiles(const QByteArray& name, const Json& value);

    PortalSimulator& m_simulator;
    std::unique_ptr<HttpsServer> m_server;
    QString m_error;
};

} // namespace PortalSim
