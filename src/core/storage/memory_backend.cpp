#include "memory_backend.h"

QCoro::Task<std::optional<QString>> MemoryBackend::read(QString key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemoryBackend::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryBackend::remove(QString key)
{
    m_values.remove(key);
    co_return;
}
