#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>

namespace PortalSim
{

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived: method, path, raw query, headers in order (names
// as sent), body.
struct Request {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    Headers headers;
    QByteArray body;

    // First header of that name, compared without case.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Header names in the order received.
    QList<QByteArray> headerNames() const;
    // A decoded query or form parameter.
    QString queryValue(const QString& name) const;
    // The value of one cookie of the Cookie header.
    QByteArray cookie(const QByteArray& name) const;
};

struct Response {
    int status = 200;
    Headers headers;
    QByteArray body;
    // Delay before the answer goes out, in milliseconds.
    int delayMs = 0;
    // Held back until the server's releaseHeld().
    bool held = false;

    void add(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }

    static Response json(int status, const QByteArray& body);
    static Response html(int status, const QByteArray& body);
    static Response redirect(const QByteArray& location);
};

// Decodes application/x-www-form-urlencoded text into ordered pairs.
QList<QPair<QString, QString>> decodeForm(const QByteArray& encoded);

// A small HTTP/1.1 server over TLS with keep-alive: one request at a time per
// connection, Content-Length bodies.
class HttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<Response(const Request&)>;

    HttpsServer(QSslConfiguration tls, Handler handler, QObject* parent = nullptr);
    // The same server in plain HTTP, for the loopback admin endpoint.
    explicit HttpsServer(Handler handler, QObject* parent = nullptr);

    // Sends every answer that is being held back.
    void releaseHeld() { emit heldReleased(); }
    // Picks the TLS identity of each new connection (the fixed one when unset).
    void setTlsChooser(std::function<QSslConfiguration()> chooser) { m_chooseTls = std::move(chooser); }

signals:
    void heldReleased();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QSslConfiguration m_tls;
    std::function<QSslConfiguration()> m_chooseTls;
    Handler m_handler;
    bool m_plain = false;
};

} // namespace PortalSim
