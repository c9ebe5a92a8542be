#pragma once

#include "run_task.h"

#include "portal/portal_client.h"
#include "portal_simulator.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// A running portal simulator on 127.0.0.1 over TLS, with the installation
// settings pointed at it (host with port, the test CA as extra CA, the
// request time-out), and a portal client of the test's own (tokens, session,
// operation queue) on the secure store the login reads (a TestDataRoot's).
class PortalSimHarness
{
public:
    // The default time-out is wide enough for a loaded machine; a test about
    // the bound gives its own short one.
    static constexpr int generousTimeoutSeconds = 60;
    explicit PortalSimHarness(SecureStore& secrets, int timeoutSeconds = generousTimeoutSeconds);
    ~PortalSimHarness();

    PortalSim::PortalSimulator& sim() { return *m_sim; }
    PortalClient& client() { return *m_client; }

    // Accepted credentials in the simulator and the same in the secure store.
    static constexpr const char* fiscalCode = "RSSMRA80A01H501U";
    static constexpr const char* pin = "48151623";
    static constexpr const char* password = "Segreta!Parola42";
    static constexpr const char* vatNumber = "01234567897";
    void storeValidCredentials();
    // Writes (or, for a null value, removes) one secure-store key.
    void storeSecret(const QString& key, const QString& value);
    static void storeSecret(SecureStore& secrets, const QString& key, const QString& value);

    // Test-side task runners with the harness's generous time bound.
    template <typename T> static T wait(QCoro::Task<T> task) { return testsupport::runTask(std::move(task), 120000); }
    template <typename T> static QString failureOf(QCoro::Task<T> task)
    {
        return testsupport::failureOf(std::move(task), 120000);
    }

private:
    SecureStore& m_secrets;
    std::unique_ptr<PortalSim::PortalSimulator> m_sim;
    // After the simulator: the client's session goes first.
    std::unique_ptr<PortalClient> m_client;
    QList<QPair<const char*, std::optional<QByteArray>>> m_savedEnv;
};
