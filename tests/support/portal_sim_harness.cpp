#include "portal_sim_harness.h"

#include "common/app_error.h"
#include "storage/secure_store.h"

#include <QTest>

namespace
{
const char* const kEnv[] = {"LIRENZA_PORTAL_HOST", "LIRENZA_PORTAL_CA_FILE", "LIRENZA_PORTAL_TIMEOUT"};
}

PortalSimHarness::PortalSimHarness(SecureStore& secrets, int timeoutSeconds)
    : m_secrets(secrets)
    , m_sim(std::make_unique<PortalSim::PortalSimulator>())
    , m_client(std::make_unique<PortalClient>(secrets))
{
    if (!m_sim->start())
        qFatal("Portal simulator did not start: %s", qPrintable(m_sim->errorString()));
    m_sim->setCredentials(QString::fromLatin1(fiscalCode), QString::fromLatin1(pin), QString::fromLatin1(password));
    for (const char* name : kEnv) {
        m_savedEnv.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
    }
    qputenv("LIRENZA_PORTAL_HOST", m_sim->host().toUtf8());
    qputenv("LIRENZA_PORTAL_CA_FILE", m_sim->caFile().toUtf8());
    qputenv("LIRENZA_PORTAL_TIMEOUT", QByteArray::number(timeoutSeconds));
}

PortalSimHarness::~PortalSimHarness()
{
    for (const auto& [name, value] : m_savedEnv) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

void PortalSimHarness::storeValidCredentials()
{
    storeSecret(QStringLiteral("codiceFiscale"), QString::fromLatin1(fiscalCode));
    storeSecret(QStringLiteral("codicePin"), QString::fromLatin1(pin));
    storeSecret(QStringLiteral("password"), QString::fromLatin1(password));
    storeSecret(QStringLiteral("partitaIVA"), QString::fromLatin1(vatNumber));
}

void PortalSimHarness::storeSecret(const QString& key, const QString& value)
{
    storeSecret(m_secrets, key, value);
}

void PortalSimHarness::storeSecret(SecureStore& secrets, const QString& key, const QString& value)
{
    if (value.isNull())
        wait(secrets.remove(key));
    else
        wait(secrets.write(key, value));
}
