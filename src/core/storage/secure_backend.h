#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Where secrets live. Implementations: KeychainBackend (the platform's
// credential store) and MemoryBackend (unit tests).
class SecureBackend
{
public:
    virtual ~SecureBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};
