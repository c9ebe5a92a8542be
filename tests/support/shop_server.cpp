/*
 * Gives each test shop a PostgreSQL database of its own and a way to break the network in front of
 * it. The constructor runs the preparation script against the cluster named by the LIRENZA_PG_
 * variables and parses the printed text into one Till per name; admin() and as() then open
 * connections from that. ServerRelay is separate: it pairs each incoming socket with one to the
 * server, copies bytes both ways, and can drop all of it and listen again on the same port. Its
 * sockets work by signals, so it needs a running event loop.
 */
#include "shop_server.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>
#include <QUuid>
#include <stdexcept>

namespace
{
constexpr std::chrono::milliseconds kTimeout{60000};

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}
} // namespace

bool TestShopServer::available()
{
    return !env("LIRENZA_PG_ADMIN").isEmpty() && !env("LIRENZA_PG_PORT").isEmpty();
}

QString TestShopServer::skipReason()
{
    return QStringLiteral("No test PostgreSQL cluster: run the tests through scripts/test.sh "
                          "(scripts/services/postgres.sh starts it)");
}

// Id128 prints the UUID as 32 hex digits without dashes; the first 16 make a name of 21 characters
// that needs no quoting in SQL and fits PostgreSQL's limit of 63 bytes.
TestShopServer::TestShopServer(const QStringList& tills)
    : m_database(QStringLiteral("shop_") + QUuid::createUuid().toString(QUuid::Id128).left(16))
{
    QProcess script;
    QStringList arguments{QStringLiteral(LIRENZA_SOURCE_DIR "/scripts/prepare-shop-server.sh"),
        QStringLiteral("--admin"), env("LIRENZA_PG_ADMIN"), QStringLiteral("--server-host"), env("LIRENZA_PG_HOST"),
        QStringLiteral("--ca"), env("LIRENZA_PG_CA"), m_database};
    arguments += tills;
    script.start(QStringLiteral("bash"), arguments);
    // waitForFinished() is false on a timeout and also when bash cannot be started. The exit code
    // means something only after a normal exit, so the status is tested before it.
    if (!script.waitForFinished(int(kTimeout.count())) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0)
        throw std::runtime_error("prepare-shop-server.sh failed: " + script.readAllStandardError().toStdString());

    // key=value lines, one block per till, each ending with its CA.
    Till current;
    // A "# Cassa" line opens a new block, and anything printed before the first one is thrown away
    // with the old current.
    for (const QString& line : QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("# Cassa")))
            current = Till();
        current.printed += line + QLatin1Char('\n');
        // The till went into the map at its "ca:" line, before the certificate was read, so its
        // printed text is replaced here by the full one.
        if (line.startsWith(QLatin1String("-----END CERTIFICATE")))
            m_tills[current.config.till].printed = current.printed;
        // Only the first "=" separates: "password=a=b" gives the key "password" and the value
        // "a=b". A line without "=" is all key and has an empty value.
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("server"))
            current.config.host = value;
        else if (key == QLatin1String("porta"))
            current.config.port = value.toInt();
        else if (key == QLatin1String("database"))
            current.config.database = value;
        else if (key == QLatin1String("cassa"))
            current.config.till = value;
        else if (key == QLatin1String("ruolo"))
            current.config.role = value;
        else if (key == QLatin1String("password"))
            current.password = value;
        else if (line == QLatin1String("ca:")) {
            // The configuration points to the session's CA file instead of the certificate text
            // that follows. The till is stored at this point, so its other keys must be printed
            // before "ca:".
            current.config.caFile = env("LIRENZA_PG_CA");
            m_tills.insert(current.config.till, current);
        }
    }
    // The map is keyed by name, so a missing block and two blocks with the same name both show up
    // as a wrong count.
    if (m_tills.size() != tills.size())
        throw std::runtime_error("prepare-shop-server.sh printed an unexpected text");
}

const TestShopServer::Till& TestShopServer::till(const QString& name) const
{
    const auto found = m_tills.constFind(name);
    if (found == m_tills.cend())
        throw std::runtime_error("no such till: " + name.toStdString());
    // The reference points into m_tills, which only the constructor fills, so it holds as long as
    // this object lives.
    return found.value();
}

TestShopServer::Till TestShopServer::tillThrough(const QString& name, quint16 port) const
{
    // Works on a copy, leaving the stored till on the real port. Only the configuration changes;
    // the printed text still names the server's own port.
    Till t = till(name);
    t.config.port = port;
    return t;
}

PgLink TestShopServer::admin() const
{
    PgLink link = PgLink::fromConnectionString(
        (env("LIRENZA_PG_ADMIN") + QStringLiteral(" dbname=") + m_database).toUtf8(), kTimeout);
    link.open();
    return link;
}

qint64 TestShopServer::adminNumber(const QByteArray& sql) const
{
    PgLink link = admin();
    return link.exec(sql).number(0, 0);
}

PgLink TestShopServer::as(const QString& name) const
{
    const Till& t = till(name);
    PgLink link(t.config.linkParameters(t.password, kTimeout), kTimeout);
    link.open();
    return link;
}

ServerRelay::ServerRelay(quint16 target)
    : m_target(target)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ServerRelay::accept);
    restore();
}

void ServerRelay::restore()
{
    // On the first call m_port is 0 and the system picks a free port. It is kept below, so that a
    // later call after cut() listens where the tills already expect the server.
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        throw std::runtime_error("the relay could not listen: " + m_server.errorString().toStdString());
    m_port = m_server.serverPort();
}

void ServerRelay::cut()
{
    // The listener closes first, so that a till that reconnects as soon as its socket is reset
    // finds the port shut.
    m_server.close();
    // abort() emits disconnected at once and so runs the handlers set in accept(). They delete
    // with deleteLater(), so no socket vanishes during this loop; those deleted earlier are null
    // in their QPointer.
    for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets)) {
        if (s)
            s->abort();
    }
    m_sockets.clear();
}

void ServerRelay::accept()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* in = m_server.nextPendingConnection()) {
        auto* out = new QTcpSocket(this);
        // The server owns the sockets it hands out; moving this one to the relay gives both halves
        // of the pair the same owner.
        in->setParent(this);
        m_sockets << in << out;
        // What the till sends before the server's side is up waits in the
        // incoming socket's buffer.
        auto forward = [](QTcpSocket* from, QTcpSocket* to) {
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(from->readAll());
        };
        // The other socket is the context object, so the connection ends when either of the two is
        // destroyed and the lambda never meets a dangling pointer.
        connect(in, &QTcpSocket::readyRead, out, [=] { forward(in, out); });
        connect(out, &QTcpSocket::readyRead, in, [=] { forward(out, in); });
        // Bytes that came in before the connection was up do not raise readyRead again, so they
        // are sent on here.
        connect(out, &QTcpSocket::connected, in, [=] { forward(in, out); });
        // When the server refuses or drops the connection, the till gets a reset instead of
        // waiting for an answer.
        connect(out, &QTcpSocket::errorOccurred, in, [=] { in->abort(); });
        // disconnectFromHost() sends what is still to be written before it closes, so the last
        // bytes of an orderly end get through.
        connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
        connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        connect(out, &QTcpSocket::disconnected, out, &QObject::deleteLater);
        out->connectToHost(QHostAddress::LocalHost, m_target);
    }
}
