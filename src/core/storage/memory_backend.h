#pragma once

#include "secure_backend.h"

#include <QHash>

// Secrets kept in memory for the life of the object; for tests only.
class MemoryBackend : public SecureBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QHash<QString, QString>& values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};
