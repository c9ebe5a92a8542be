/*
 * Turns a till's setup into the libpq parameters of its server connection, and keeps the role's
 * password under one secure-store key. The password reaches the parameters only as an argument,
 * never from the config.
 */
#include "shop_server_config.h"

#include "storage/secure_store.h"

PgLink::Parameters ShopServerConfig::linkParameters(
    const QString& password, std::chrono::milliseconds statementTimeout) const
{
    // With a timeout of 10000 ms both server limits become 10000, as PostgreSQL reads a bare
    // number here as milliseconds. A silent peer is given up after about 60 s: 30 idle, then three
    // probes 10 s apart.
    return {
        {"host", host.toUtf8()},
        {"port", QByteArray::number(port)},
        {"dbname", database.toUtf8()},
        {"user", role.toUtf8()},
        {"password", password.toUtf8()},
        {"sslmode", "verify-full"},
        {"sslrootcert", caFile.toUtf8()},
        // No Kerberos attempt before TLS.
        {"gssencmode", "disable"},
        {"application_name", QByteArrayLiteral("lirenza ") + till.toUtf8()},
        {"options",
            QByteArrayLiteral("-c statement_timeout=") + QByteArray::number(qint64(statementTimeout.count()))
                + QByteArrayLiteral(" -c idle_in_transaction_session_timeout=")
                + QByteArray::number(qint64(statementTimeout.count()))},
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
    };
}

QCoro::Task<QString> ShopServerSecret::read(SecureStore& store)
{
    co_return co_await store.readOrEmpty(key);
}

QCoro::Task<> ShopServerSecret::write(SecureStore& store, QString password)
{
    co_await store.write(key, std::move(password));
}
