#pragma once

#include "shop_server_config.h"
#include "sync_service.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

class PreferenceStore;
class SecureStore;

// The till's link to the shop's server, for the whole application: the
// setup of several tills (kept in the preferences, the role's password in
// the secure store) and, when it is set, the sync running on it. With no
// server set there is no sync and the app is the one-till app.
class ShopLink : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    // "off" (no server), "connecting", "connected", "offline" or "failing".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(qint64 pending READ pending NOTIFY changed)
public:
    ShopLink(PreferenceStore& prefs, SecureStore& secure, QObject* parent = nullptr);
    ~ShopLink() override;

    ShopServerConfig config() const;
    bool configured() const { return config().isSet(); }
    QString state() const;
    QString error() const;
    qint64 pending() const;
    // The running sync, or null with no server set.
    SyncService* sync() const { return m_sync.get(); }

    // Starts the sync when a server is set (the password read first).
    QCoro::Task<> start(SyncTuning tuning = {});
    // A new setup: saved, then the sync starts again on it. An empty host
    // removes the server (and the password).
    QCoro::Task<> reconfigure(ShopServerConfig config, QString password);

signals:
    void changed();

private:
    void run(const QString& password);

    PreferenceStore& m_prefs;
    SecureStore& m_secure;
    SyncTuning m_tuning;
    std::unique_ptr<SyncService> m_sync;
};
