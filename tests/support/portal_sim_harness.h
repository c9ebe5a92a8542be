#pragma once

#include "portal_simulator.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

// A running portal simulator on 127.0.0.1 over TLS, with the installation
// settings pointed at it (host with port, the test CA as extra CA, a short
// request time-out). Use it beside a TestDataRoot, which provides the
// in-memory secure store the login reads.
class PortalSimHarness
{
public:
    explicit PortalSimHarness(int timeoutSeconds = 5);
    ~PortalSimHarness();

    PortalSim::PortalSimulator& sim() { return *m_sim; }

    // Accepted credentials in the simulator and the same in the secure store.
    static constexpr const char* fiscalCode = "RSSMRA80A01H501U";
    static constexpr const char* pin = "48151623";
    static constexpr const char* password = "Segreta!Parola42";
    static constexpr const char* vatNumber = "01234567897";
    void storeValidCredentials();
    // Writes (or, for a null value, removes) one secure-store key.
    static void storeSecret(const QString& key, const QString& value);

    // Runs a task to its end in a local event loop and returns its result or
    // rethrows its failure (QCoro::waitFor of this QCoro version never
    // returns when the task throws). Gives up after two minutes.
    template <typename T> static T wait(QCoro::Task<T> task)
    {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        auto runner = [&]() -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(task);
                    result.emplace(true);
                } else {
                    result.emplace(co_await std::move(task));
                }
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        auto running = runner();
        if (!done) {
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!done)
            throw std::runtime_error("the task did not finish in time");
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>)
            return std::move(*result);
    }

    // Runs a task that must fail and returns the failure's text (as the
    // screens see it); empty when it did not fail.
    template <typename T> static QString failureOf(QCoro::Task<T> task)
    {
        try {
            wait(std::move(task));
        } catch (const std::exception& e) {
            return textOf(e);
        }
        return {};
    }

private:
    static QString textOf(const std::exception& e);
    std::unique_ptr<PortalSim::PortalSimulator> m_sim;
    QList<QPair<const char*, std::optional<QByteArray>>> m_savedEnv;
};
