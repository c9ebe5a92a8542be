#include "keyring_secrets.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace
{
// Runs a keychain job to its end (bounded) and returns its error text, or
// an empty text; then calls done with the finished job, if it finished.
template <typename Done> QString runJob(QKeychain::Job* job, Done done)
{
    job->setAutoDelete(false);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished] { finished = true; });
    bound.start(10000);
    job->start();
    if (!finished)
        loop.exec();
    QString error;
    if (!finished) {
        error = QStringLiteral("the keyring did not answer");
        job->setAutoDelete(true); // it deletes itself whenever it ends
        return error;
    }
    done(job);
    delete job;
    return error;
}
} // namespace

QString writeKeyringSecret(const QString& key, const QString& value, const QString& service)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(value);
    QString error;
    const QString timeout = runJob(job, [&error](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError)
            error = j->errorString();
    });
    return timeout.isEmpty() ? error : timeout;
}

std::optional<QString> readKeyringSecret(const QString& key, QString* error, const QString& service)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    std::optional<QString> value;
    QString problem;
    const QString timeout = runJob(job, [&](QKeychain::Job* j) {
        if (j->error() == QKeychain::NoError)
            value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        else if (j->error() != QKeychain::EntryNotFound)
            problem = j->errorString();
    });
    if (error)
        *error = timeout.isEmpty() ? problem : timeout;
    return value;
}

QString removeKeyringSecret(const QString& key, const QString& service)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    QString error;
    const QString timeout = runJob(job, [&error](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
            error = j->errorString();
    });
    return timeout.isEmpty() ? error : timeout;
}
