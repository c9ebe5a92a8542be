#include "keyring_secrets.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

QString writeKeyringSecret(const QString& key, const QString& value, const QString& service)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setAutoDelete(false);
    job->setKey(key);
    job->setTextData(value);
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
    if (!finished)
        error = QStringLiteral("the keyring did not answer");
    else if (job->error() != QKeychain::NoError)
        error = job->errorString();
    if (finished)
        delete job;
    else
        job->setAutoDelete(true); // it deletes itself whenever it ends
    return error;
}
