#pragma once

#include "pg_link.h"

#include <QCoroTask>
#include <QString>
#include <chrono>

class SecureStore;

// Where a till finds the shop's server and who it is there: what the setup
// of several tills holds, as prepare-shop-server.sh prints it. The role's
// password is not here: it lives in the secure store only.
struct ShopServerConfig {
    QString host;
    int port = 5432;
    QString database;
    QString till;
    QString role;
    QString caFile; // the CA that signed the server's certificate

    // With no server, the app is the one-till app.
    bool isSet() const { return !host.isEmpty() && !database.isEmpty() && !till.isEmpty() && !role.isEmpty(); }

    // libpq's parameters: TLS with the server's name checked against its
    // certificate, signed by caFile only; every statement bounded on the
    // server too.
    PgLink::Parameters linkParameters(const QString& password, std::chrono::milliseconds statementTimeout) const;
};

// The till role's password in the secure store.
namespace ShopServerSecret
{
inline const QString key = QStringLiteral("shopServerPassword");
QCoro::Task<QString> read(SecureStore& store);
QCoro::Task<> write(SecureStore& store, QString password);
} // namespace ShopServerSecret
