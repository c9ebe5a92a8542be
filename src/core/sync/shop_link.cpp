/*
 * Keeps the shop server's settings in the preference store and its password in the secure store,
 * and owns the sync service that runs on them. start() and reconfigure() both lead to run() when a
 * server is set, and run() builds a service from the stored settings. Without a service, state()
 * is "off", error() is empty and pending() is 0.
 */
#include "shop_link.h"

#include "storage/preference_store.h"
#include "storage/secure_store.h"

namespace
{
const QString kHost = QStringLiteral("shop_server_host");
const QString kPort = QStringLiteral("shop_server_port");
const QString kDatabase = QStringLiteral("shop_server_database");
const QString kTill = QStringLiteral("shop_server_till");
const QString kRole = QStringLiteral("shop_server_role");
const QString kCaFile = QStringLiteral("shop_server_ca_file");
} // namespace

ShopLink::ShopLink(PreferenceStore& prefs, SecureStore& secure, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_secure(secure)
{
}

ShopLink::~ShopLink() = default;

ShopServerConfig ShopLink::config() const
{
    ShopServerConfig c;
    c.host = m_prefs.getString(kHost).value_or(QString());
    // 5432 is PostgreSQL's usual port.
    c.port = int(m_prefs.getInt(kPort).value_or(5432));
    c.database = m_prefs.getString(kDatabase).value_or(QString());
    c.till = m_prefs.getString(kTill).value_or(QString());
    c.role = m_prefs.getString(kRole).value_or(QString());
    c.caFile = m_prefs.getString(kCaFile).value_or(QString());
    return c;
}

QString ShopLink::state() const
{
    if (!m_sync)
        return QStringLiteral("off");
    switch (m_sync->state()) {
    case SyncService::State::Connecting:
        return QStringLiteral("connecting");
    case SyncService::State::Connected:
        return QStringLiteral("connected");
    case SyncService::State::Offline:
        return QStringLiteral("offline");
    case SyncService::State::Failing:
        break;
    }
    return QStringLiteral("failing");
}

QString ShopLink::error() const
{
    return m_sync ? m_sync->error() : QString();
}

qint64 ShopLink::pending() const
{
    return m_sync ? m_sync->pending() : 0;
}

QCoro::Task<> ShopLink::start(SyncTuning tuning)
{
    // Kept for the services that reconfigure() builds later.
    m_tuning = tuning;
    if (!configured())
        co_return;
    const QString password = co_await ShopServerSecret::read(m_secure);
    run(password);
}

QCoro::Task<> ShopLink::reconfigure(ShopServerConfig config, QString password)
{
    // The old service is destroyed before any setting changes, and state() is already "off" when
    // changed() is emitted.
    m_sync.reset();
    emit changed();
    // An empty host means no server: the settings and the password are removed.
    if (config.host.isEmpty()) {
        for (const QString& key : {kHost, kPort, kDatabase, kTill, kRole, kCaFile})
            m_prefs.remove(key);
        co_await m_secure.remove(ShopServerSecret::key);
        co_return;
    }
    // The password goes first: if writing it throws, the preferences still hold the former
    // settings. They must be stored before run(), which reads them back through config().
    co_await ShopServerSecret::write(m_secure, password);
    m_prefs.setString(kHost, config.host);
    m_prefs.setInt(kPort, config.port);
    m_prefs.setString(kDatabase, config.database);
    m_prefs.setString(kTill, config.till);
    m_prefs.setString(kRole, config.role);
    m_prefs.setString(kCaFile, config.caFile);
    run(password);
}

void ShopLink::run(const QString& password)
{
    m_sync = std::make_unique<SyncService>(config(), password, m_prefs.filePath(), m_tuning);
    // Connected before start(), so that a change signalled while starting is passed on.
    connect(m_sync.get(), &SyncService::stateChanged, this, &ShopLink::changed);
    connect(m_sync.get(), &SyncService::pendingChanged, this, &ShopLink::changed);
    m_sync->start();
    emit changed();
}
