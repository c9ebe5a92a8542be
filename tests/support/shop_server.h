#pragma once

#include "sync/pg_link.h"
#include "sync/shop_server_config.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The throw-away PostgreSQL cluster of the test session
// (scripts/services/postgres.sh), and shops prepared on it with the real
// scripts/prepare-shop-server.sh, each in a database of its own.
class TestShopServer
{
public:
    // Whether the test session started the cluster; a test skips without it.
    static bool available();
    static QString skipReason();

    struct Till {
        ShopServerConfig config;
        QString password;
        QString printed; // the script's lines for this till, as an owner would paste them
    };
    // A new shop with these tills; throws std::runtime_error when the
    // script fails.
    explicit TestShopServer(const QStringList& tills);

    const QString& database() const { return m_database; }
    const Till& till(const QString& name) const;
    // The same till reached through another port (a relay).
    Till tillThrough(const QString& name, quint16 port) const;

    // A connection to the shop's database as the cluster's superuser, to
    // look at what the server holds.
    PgLink admin() const;
    // One number from a query run as the superuser.
    qint64 adminNumber(const QByteArray& sql) const;
    // A connection as a till's own role, straight to the server.
    PgLink as(const QString& till) const;

private:
    QString m_database;
    QMap<QString, Till> m_tills;
};

// A TCP relay on a loopback port to the shop's server, which a test cuts
// (the port closed, every connection through it reset) and restores on the
// same port: the server going away and coming back, as a till sees it.
class ServerRelay : public QObject
{
public:
    explicit ServerRelay(quint16 target);
    quint16 port() const { return m_port; }
    void cut();
    void restore();

private:
    void accept();

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};
