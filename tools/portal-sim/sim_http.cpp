#include "sim_http.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace PortalSim
{

QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool Request::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& h : headers)
        names.append(h.first);
    return names;
}

QString Request::queryValue(const QString& name) const
{
    for (const auto& [key, value] : decodeForm(query)) {
        if (key == name)
            return value;
    }
    return {};
}

QByteArray Request::cookie(const QByteArray& name) const
{
    for (const QByteArray& part : header("Cookie").split(';')) {
        const QByteArray item = part.trimmed();
        const int eq = item.indexOf('=');
        if (eq > 0 && item.left(eq) == name)
            return item.mid(eq + 1);
    }
    return {};
}

Response Response::json(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "application/json;charset=UTF-8"}}, body, 0, false};
}

Response Response::html(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "text/html;charset=UTF-8"}}, body, 0, false};
}

Response Response::redirect(const QByteArray& location)
{
    return {302, {{"Location", location}, {"Content-Type", "text/html;charset=UTF-8"}}, {}, 0, false};
}

QList<QPair<QString, QString>> decodeForm(const QByteArray& encoded)
{
    QList<QPair<QString, QString>> out;
    if (encoded.isEmpty())
        return out;
    for (const QByteArray& pair : encoded.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

namespace
{
const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";

    case 406:
        return "Not Acceptable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// One keep-alive connection: parses requests one after the other.
class Connection : public QObject
{
public:
    Connection(QSslSocket* socket, HttpsServer* server, const HttpsServer::Handler& handler)
        : QObject(socket)
        , m_socket(socket)
        , m_server(server)
        , m_handler(handler)
    {
        connect(socket, &QSslSocket::readyRead, this, [this] { process(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void process()
    {
        if (m_busy)
            return;
        m_buffer += m_socket->readAll();
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const int q = target.indexOf('?');
        request.path = q < 0 ? target : target.left(q);
        request.query = q < 0 ? QByteArray() : target.mid(q + 1);
        qsizetype length = 0;
        bool close = false;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
            if (name.compare("Connection", Qt::CaseInsensitive) == 0 && value.toLower() == "close")
                close = true;
        }
        if (m_buffer.size() < end + 4 + length)
            return;
        request.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);

        const Response response = m_handler(request);
        m_busy = true;
        QPointer<QSslSocket> socket = m_socket;
        auto send = [this, socket, response, close] {
            if (!socket)
                return;
            QByteArray out
                = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
            for (const auto& [name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
            out += "\r\n" + response.body;
            socket->write(out);
            m_busy = false;
            if (close)
                socket->disconnectFromHost();
            else if (!m_buffer.isEmpty() || socket->bytesAvailable() > 0)
                QTimer::singleShot(0, this, [this] { process(); });
        };
        if (response.held)
            connect(m_server, &HttpsServer::heldReleased, this, send, Qt::SingleShotConnection);
        else if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, this, send);
        else
            send();
    }

    QSslSocket* m_socket;
    HttpsServer* m_server;
    const HttpsServer::Handler& m_handler;
    QByteArray m_buffer;
    bool m_busy = false;
};
} // namespace

HttpsServer::HttpsServer(QSslConfiguration tls, Handler handler, QObject* parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
    , m_handler(std::move(handler))
{
}

HttpsServer::HttpsServer(Handler handler, QObject* parent)
    : QTcpServer(parent)
    , m_handler(std::move(handler))
    , m_plain(true)
{
}

void HttpsServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    if (!m_plain)
        socket->setSslConfiguration(m_chooseTls ? m_chooseTls() : m_tls);
    new Connection(socket, this, m_handler);
    // Without encryption started, a QSslSocket is a plain TCP socket.
    if (!m_plain)
        socket->startServerEncryption();
}

} // namespace PortalSim
