#include "test_env.h"

#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"

#include <QDir>
#include <QFile>

TestDataRoot::TestDataRoot(bool memorySecrets)
{
    m_hadRoot = qEnvironmentVariableIsSet("LIRENZA_DATA_ROOT");
    m_previousRoot = qgetenv("LIRENZA_DATA_ROOT");
    qputenv("LIRENZA_DATA_ROOT", m_dir.path().toUtf8());
    QDir(m_dir.path()).mkpath(QStringLiteral("Documents"));
    PreferenceStore::resetInstance();
    if (memorySecrets) {
        auto backend = std::make_unique<MemoryBackend>();
        m_secrets = backend.get();
        SecureStore::setBackend(std::move(backend));
    }
}

TestDataRoot::~TestDataRoot()
{
    PreferenceStore::resetInstance();
    if (m_hadRoot)
        qputenv("LIRENZA_DATA_ROOT", m_previousRoot);
    else
        qunsetenv("LIRENZA_DATA_ROOT");
}

QString TestDataRoot::documents() const
{
    return m_dir.path() + QStringLiteral("/Documents");
}

QString readTextFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
