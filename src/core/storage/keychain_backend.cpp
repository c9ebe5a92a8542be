#include "keychain_backend.h"

#include "common/app_error.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
bool unavailable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}
} // namespace

KeychainBackend::KeychainBackend(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainBackend::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::NoError)
        co_return job.textData();
    if (job.error() == QKeychain::EntryNotFound || unavailable(job.error()))
        co_return std::nullopt;
    throw AppError(QStringLiteral("Lettura dal portachiavi non riuscita: ") + job.errorString());
}

QCoro::Task<> KeychainBackend::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::NoError)
        co_return;
    if (unavailable(job.error()))
        throw AppError(QStringLiteral("Impossibile salvare i dati riservati: nessun portachiavi di sistema disponibile (")
                       + job.errorString() + QLatin1Char(')'));
    throw AppError(QStringLiteral("Impossibile salvare i dati riservati: ") + job.errorString());
}

QCoro::Task<> KeychainBackend::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound || unavailable(job.error()))
        co_return;
    throw AppError(QStringLiteral("Impossibile cancellare i dati riservati: ") + job.errorString());
}
