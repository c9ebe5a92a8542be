#include "test_env.h"

#include "storage/keychain_backend.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "storage/secure_store.h"

#include <QDir>
#include <QFile>

TestDataRoot::TestDataRoot(bool memorySecrets)
{
    m_hadRoot = qEnvironmentVariableIsSet("LIRENZA_DATA_ROOT");
    m_previousRoot = qgetenv("LIRENZA_DATA_ROOT");
    qputenv("LIRENZA_DATA_ROOT", m_dir.path().toUtf8());
    QDir(m_dir.path()).mkpath(QStringLiteral("Documents"));
    if (memorySecrets) {
        auto backend = std::make_unique<MemoryBackend>();
        m_secrets = backend.get();
        m_secure = std::make_unique<SecureStore>(std::move(backend));
    } else {
        m_secure = std::make_unique<SecureStore>(std::make_unique<KeychainBackend>());
    }
    m_records = std::make_unique<RecordStore>();
}

TestDataRoot::~TestDataRoot()
{
    m_prefs.reset();
    m_records.reset();
    if (m_hadRoot)
        qputenv("LIRENZA_DATA_ROOT", m_previousRoot);
    else
        qunsetenv("LIRENZA_DATA_ROOT");
}

PreferenceStore& TestDataRoot::prefs()
{
    if (!m_prefs)
        m_prefs = std::make_unique<PreferenceStore>(PreferenceStore::defaultPath());
    return *m_prefs;
}

void TestDataRoot::closePrefs()
{
    m_prefs.reset();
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
