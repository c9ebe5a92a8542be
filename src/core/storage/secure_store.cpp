#include "secure_store.h"

#include "common/app_error.h"
#include "keychain_backend.h"

SecureStore::SecureStore(std::unique_ptr<SecureBackend> backend)
    : m_backend(std::move(backend))
{
}

const QStringList& SecureStore::knownKeys()
{
    static const QStringList keys = {
        QStringLiteral("codiceFiscale"),
        QStringLiteral("password"),
        QStringLiteral("codicePin"),
        QStringLiteral("utenza1"),
        QStringLiteral("utenza2"),
        QStringLiteral("ragioneSociale"),
        QStringLiteral("partitaIVA"),
        QStringLiteral("indirizzo"),
        QStringLiteral("telefono"),
        QStringLiteral("email"),
        // The till's password on the shop's server of several tills.
        QStringLiteral("shopServerPassword"),
    };
    return keys;
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key)
{
    co_return co_await m_backend->read(key);
}

QCoro::Task<QString> SecureStore::readOrEmpty(QString key)
{
    const auto value = co_await m_backend->read(key);
    co_return value.value_or(QString());
}

QCoro::Task<SecureStore::Readings> SecureStore::readAllOrEmpty(QStringList keys)
{
    Readings readings;
    for (const QString& key : keys) {
        QString value;
        try {
            auto reading = readOrEmpty(key);
            value = co_await std::move(reading);
        } catch (const std::exception& e) {
            readings.failure = errorText(e);
        }
        readings.values.append(value);
    }
    co_return readings;
}

QCoro::Task<> SecureStore::write(QString key, QString value)
{
    co_await m_backend->write(key, value);
}

QCoro::Task<> SecureStore::remove(QString key)
{
    co_await m_backend->remove(key);
}

QCoro::Task<> SecureStore::deleteAll()
{
    for (const QString& key : knownKeys())
        co_await m_backend->remove(key);
}
